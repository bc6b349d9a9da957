// The page: reads the group file the user gives it with File.slice (the header
// and the directory only), asks the tool's own code (the WebAssembly module) what
// they hold and what the typed words select, and hands out members as slices of
// the file. Every text is put on the page with textContent, never as HTML.
"use strict";

const kHeaderSize = 16;
const kEntrySize = 16;
const kMaxEntries = 4096;

const page = {
  tool: null,     // the WebAssembly module
  file: null,     // the open group file (a File)
  members: [],    // {entry, name, size, position, present}
  order: "entry",
  marked: new Set(),
  list: null,     // the bytes of the list file given, if any
};

function say(text) {
  document.getElementById("messages").textContent = text;
}

// Calls the module with `bytes` copied into its memory.
function withBytes(bytes, use) {
  const at = page.tool._malloc(Math.max(bytes.length, 1));
  page.tool.HEAPU8.set(bytes, at);
  try {
    return use(at, bytes.length);
  } finally {
    page.tool._free(at);
  }
}

async function openGroupFile(file) {
  // Marks for bench/page: from the file chosen to the table shown.
  performance.mark("open");
  page.file = file;
  const header = new Uint8Array(await file.slice(0, kHeaderSize).arrayBuffer());
  // The count from the header, capped as the tool caps it; the directory is read
  // as far as the file has it.
  const count = header.length === kHeaderSize ?
      (header[12] | header[13] << 8 | header[14] << 16 | header[15] << 24) >>> 0 : 0;
  const length = kHeaderSize + kEntrySize * Math.min(count, kMaxEntries + 1);
  const start = new Uint8Array(await file.slice(0, length).arrayBuffer());
  const valid = withBytes(start, (at, size) =>
      page.tool.ccall("tavornikOpen", "number", ["number", "number", "number"],
                      [at, size, file.size]));
  page.members = [];
  page.marked.clear();
  if (!valid) {
    say(page.tool.ccall("tavornikNotValid", "string", ["string"], [file.name]));
    show();
    return;
  }
  const total = page.tool.ccall("tavornikCount", "number", [], []);
  const names = total > 0 ? page.tool.ccall("tavornikNames", "string", [], []).split("\n") : [];
  const lines = [];
  for (let entry = 0; entry < total; ++entry) {
    const member = {
      entry,
      name: names[entry],
      size: page.tool.ccall("tavornikSize", "number", ["number"], [entry]),
      position: page.tool.ccall("tavornikPosition", "number", ["number"], [entry]),
      present: page.tool.ccall("tavornikPresent", "number", ["number"], [entry]),
    };
    if (member.present < member.size) {
      lines.push(page.tool.ccall("tavornikTruncated", "string", ["string"], [member.name]));
    }
    page.members.push(member);
  }
  const present = page.tool.ccall("tavornikEntriesPresent", "number", [], []);
  if (present < total) {
    lines.push(`(directory truncated: ${present} of ${total} entries present)`);
  }
  say(lines.join("\n"));
  show();
  select();
  performance.measure("opened", "open");
}

// Marks what the words in the selection box select, as the command line would.
function select() {
  performance.mark("select");
  const words = new TextEncoder().encode(document.getElementById("selection").value);
  page.marked.clear();
  if (page.members.length > 0 && (words.length > 0 || page.list)) {
    withBytes(words, (at, size) =>
        page.tool.ccall("tavornikSelect", "number", ["number", "number"], [at, size]));
    if (page.list) {
      withBytes(page.list, (at, size) =>
          page.tool.ccall("tavornikSelectMore", "number", ["number", "number"], [at, size]));
    }
    const at = page.tool.ccall("tavornikMarks", "number", [], []);
    const marks = page.tool.HEAPU8.subarray(at, at + page.members.length);
    for (let entry = 0; entry < marks.length; ++entry) {
      if (marks[entry] !== 0) page.marked.add(entry);
    }
  }
  showMarks();
  performance.measure("selected", "select");
}

function show() {
  const body = document.querySelector("#members tbody");
  const rows = [...page.members];
  if (page.order !== "entry") {
    rows.sort((a, b) => (a[page.order] < b[page.order] ? -1 :
                         a[page.order] > b[page.order] ? 1 : a.entry - b.entry));
  }
  const fragment = document.createDocumentFragment();
  let size = 0;
  for (const member of rows) {
    const row = document.createElement("tr");
    row.tabIndex = 0;
    row.dataset.entry = member.entry;
    row.setAttribute("aria-selected", page.marked.has(member.entry) ? "true" : "false");
    if (page.marked.has(member.entry)) row.className = "marked";
    for (const text of [member.name, String(member.size), String(member.position)]) {
      const cell = document.createElement("td");
      cell.textContent = text;
      row.appendChild(cell);
    }
    fragment.appendChild(row);
    size += member.size;
  }
  // The row that had the keyboard keeps it.
  const focused = document.activeElement && document.activeElement.closest("tbody tr") ?
      document.activeElement.dataset.entry : null;
  body.replaceChildren(fragment);
  if (focused !== null) body.querySelector(`tr[data-entry="${focused}"]`).focus();
  const count = page.members.length;
  document.getElementById("total").textContent =
      `${size} bytes, ${count} ${count === 1 ? "member" : "members"}`;
  document.getElementById("extract").disabled = page.marked.size === 0;
}

// Marks the rows as page.marked says, in place: the rows stay as they are.
function showMarks() {
  for (const row of document.querySelector("#members tbody").rows) {
    const marked = page.marked.has(Number(row.dataset.entry));
    if (row.classList.contains("marked") === marked) continue;  // as it was
    row.className = marked ? "marked" : "";
    row.setAttribute("aria-selected", marked ? "true" : "false");
  }
  document.getElementById("extract").disabled = page.marked.size === 0;
}

function toggle(entry) {
  if (page.marked.has(entry)) page.marked.delete(entry); else page.marked.add(entry);
  showMarks();
}

// Hands out a member as a slice of the file: nothing is copied into the page.
function download(member) {
  performance.mark("download");
  const end = member.position + member.present;
  // Typed as plain bytes, so that no browser adds an extension of its own.
  const url = URL.createObjectURL(
      page.file.slice(member.position, end, "application/octet-stream"));
  const link = document.createElement("a");
  link.href = url;
  link.download = member.name;
  link.click();
  performance.measure("handed", "download");
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// Where the browser lets a page write into a folder the user picks, the members
// are written there, each replacing a file of its name only as a whole (the
// browser writes beside it and swaps it in on close); elsewhere each downloads on
// its own. Names that may be no file's name are refused as the command line
// refuses them.
const canWriteFolders = typeof window.showDirectoryPicker === "function";

async function extractSelected() {
  const chosen = page.members.filter((member) => page.marked.has(member.entry));
  const refusals = [];
  const safe = chosen.filter((member) => {
    if (page.tool.ccall("tavornikSafeName", "number", ["number"], [member.entry])) return true;
    refusals.push(page.tool.ccall("tavornikCouldNotWrite", "string", ["string"], [member.name]));
    return false;
  });
  say(refusals.join("\n"));
  if (typeof window.showDirectoryPicker === "function") {
    const folder = await window.showDirectoryPicker({mode: "readwrite"});
    for (const member of safe) {
      const handle = await folder.getFileHandle(member.name, {create: true});
      const output = await handle.createWritable();
      await output.write(page.file.slice(member.position, member.position + member.present));
      await output.close();
    }
  } else {
    // One at a time: a browser takes only so many downloads started at once.
    for (const member of safe) {
      download(member);
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
  }
}

async function start() {
  page.tool = await createTavornik();
  document.getElementById("group-file").addEventListener("change", (event) => {
    if (event.target.files.length > 0) openGroupFile(event.target.files[0]);
  });
  const drop = document.getElementById("drop");
  drop.addEventListener("dragover", (event) => {
    event.preventDefault();
    drop.classList.add("over");
  });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    if (event.dataTransfer.files.length > 0) openGroupFile(event.dataTransfer.files[0]);
  });
  document.getElementById("selection").addEventListener("input", select);
  document.getElementById("list-file").addEventListener("change", async (event) => {
    page.list = event.target.files.length > 0 ?
        new Uint8Array(await event.target.files[0].arrayBuffer()) : null;
    select();
  });
  document.getElementById("how").textContent = canWriteFolders ?
      "Extracted members are written into a folder you pick." :
      "Each extracted member downloads on its own (this browser cannot write into a folder).";
  document.getElementById("extract").addEventListener("click", extractSelected);
  for (const button of document.querySelectorAll("th button")) {
    button.addEventListener("click", () => {
      page.order = button.dataset.sort;
      show();
    });
  }
  const body = document.querySelector("#members tbody");
  body.addEventListener("click", (event) => {
    const row = event.target.closest("tr");
    if (row) toggle(Number(row.dataset.entry));
  });
  body.addEventListener("keydown", (event) => {
    const row = event.target.closest("tr");
    if (row && (event.key === " " || event.key === "Enter")) {
      event.preventDefault();
      toggle(Number(row.dataset.entry));
    }
  });
}

start();
