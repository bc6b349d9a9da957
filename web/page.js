// The page: reads the group file the user gives it with File.slice (the header
// and the directory only), asks the tool's own code (the WebAssembly module) what
// they hold and what the typed words select, and hands out members as slices of
// the file. A new or changed group file is planned by the same code and put
// together as a Blob of the directory it lays and slices of the files: nothing is
// copied. Every text is put on the page with textContent, never as HTML.
"use strict";

// The bytes that start every group file: the signature and the count.
const kHeaderSize = 16;

const page = {
  tool: null,     // the WebAssembly module
  file: null,     // the open group file (a File, or a Blob of a change not saved)
  name: "",       // its name
  handle: null,   // where the browser lets the page write it back: its file handle
  changed: false, // a change not saved yet
  files: [],      // the files to store: {file, regular}
  working: 0,     // how many actions are under way (the page is aria-busy)
  members: [],    // {entry, name, size, position, present}
  order: "entry",
  marked: new Set(),
  rows: [],       // each entry's table row, and whether it is shown marked:
  shown: new Uint8Array(0),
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

// The module's text result of `name` called with `args` (strings).
function text(name, ...args) {
  return page.tool.ccall(name, "string", args.map(() => "string"), args);
}

// Opens `file` as the group file `name` (written back through `handle`, where
// there is one) and shows its table, with the lines `said` (a change's) before
// its own messages.
async function openGroupFile(file, handle = null, name = file.name, said = []) {
  // Marks for bench/page: from the file chosen to the table shown.
  performance.mark("open");
  page.file = file;
  page.name = name;
  page.handle = handle;
  page.changed = false;
  showState();
  const header = new Uint8Array(await file.slice(0, kHeaderSize).arrayBuffer());
  // The directory is read as far as the module asks and the file has it.
  const length = withBytes(header, (at, size) =>
      page.tool.ccall("tavornikDirectoryLength", "number", ["number", "number"], [at, size]));
  const start = new Uint8Array(await file.slice(0, length).arrayBuffer());
  const valid = withBytes(start, (at, size) =>
      page.tool.ccall("tavornikOpen", "number", ["number", "number", "number"],
                      [at, size, file.size]));
  page.members = [];
  page.marked.clear();
  if (!valid) {
    say([...said, text("tavornikNotValid", name)].join("\n"));
    show();
    return;
  }
  const total = page.tool.ccall("tavornikCount", "number", [], []);
  const names = total > 0 ? page.tool.ccall("tavornikNames", "string", [], []).split("\n") : [];
  const lines = [...said];
  for (let entry = 0; entry < total; ++entry) {
    const member = {
      entry,
      name: names[entry],
      size: page.tool.ccall("tavornikSize", "number", ["number"], [entry]),
      position: page.tool.ccall("tavornikPosition", "number", ["number"], [entry]),
      present: page.tool.ccall("tavornikPresent", "number", ["number"], [entry]),
    };
    if (member.present < member.size) {
      lines.push(text("tavornikTruncated", member.name));
    }
    page.members.push(member);
  }
  const damage = text("tavornikDirectoryDamage").trimEnd();
  if (damage !== "") lines.push(damage);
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
  // For bench/page: the selection made, then shown.
  performance.measure("selected", "select");
  showMarks();
  performance.measure("marked", "select");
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
  page.rows = new Array(page.members.length);
  page.shown = new Uint8Array(page.members.length);
  for (const member of rows) {
    const row = document.createElement("tr");
    row.tabIndex = 0;
    row.dataset.entry = member.entry;
    page.rows[member.entry] = row;
    page.shown[member.entry] = page.marked.has(member.entry) ? 1 : 0;
    row.setAttribute("aria-selected", page.shown[member.entry] ? "true" : "false");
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
  showButtons();
}

// Which actions there is something for.
function showButtons() {
  const open = page.file !== null;
  document.getElementById("extract").disabled = page.marked.size === 0;
  document.getElementById("delete").disabled = page.marked.size === 0;
  document.getElementById("create").disabled =
      page.files.length === 0 || document.getElementById("new-name").value.trim() === "";
  document.getElementById("add").disabled = page.files.length === 0 || !open;
  document.getElementById("save").disabled = !open;
  document.getElementById("save-back").disabled = !open || !page.handle || !page.changed;
}

function showState() {
  document.getElementById("state").textContent =
      page.file === null ? "" : `${page.name}${page.changed ? " (changed, not saved)" : ""}`;
}

// Marks the rows as page.marked says, in place: the rows stay as they are. A
// row's one mark is its aria-selected, which screen readers say and the style
// shows.
function showMarks() {
  for (let entry = 0; entry < page.rows.length; ++entry) {
    const marked = page.marked.has(entry) ? 1 : 0;
    if (page.shown[entry] === marked) continue;  // as it was
    page.shown[entry] = marked;
    page.rows[entry].setAttribute("aria-selected", marked ? "true" : "false");
  }
  showButtons();
}

function toggle(entry) {
  if (page.marked.has(entry)) page.marked.delete(entry); else page.marked.add(entry);
  showMarks();
}

// Hands out a member as a slice of the file: nothing is copied into the page.
function download(member) {
  performance.mark("download");
  handOut(member.position, member.position + member.present, member.name);
  performance.measure("handed", "download");
}

// Bytes `start` to `end` of the open group file as a download named `name`.
function handOut(start, end, name) {
  // Typed as plain bytes, so that no browser adds an extension of its own.
  const url = URL.createObjectURL(page.file.slice(start, end, "application/octet-stream"));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// One member downloads under its name. Where the browser lets a page write into
// a folder the user picks, several members are written there, each replacing a
// file of its name only as a whole (the browser writes beside it and swaps it in
// on close); elsewhere each downloads on its own. Names that may be no file's name are refused as the command line
// refuses them.
function canWriteFolders() {
  return typeof window.showDirectoryPicker === "function";
}

async function extractSelected() {
  const chosen = page.members.filter((member) => page.marked.has(member.entry));
  const refusals = [];
  const safe = chosen.filter((member) => {
    if (page.tool.ccall("tavornikSafeName", "number", ["number"], [member.entry])) return true;
    refusals.push(text("tavornikCouldNotWrite", member.name));
    return false;
  });
  say(refusals.join("\n"));
  // One member downloads under its name; several go into a folder where the
  // browser lets the page write one.
  if (safe.length > 1 && canWriteFolders()) {
    let folder;
    try {
      folder = await window.showDirectoryPicker({mode: "readwrite"});
    } catch (error) {
      return;  // no folder chosen
    }
    // A member the browser will not write is refused; the others are still
    // written, as on the command line.
    for (const member of safe) {
      try {
        const handle = await folder.getFileHandle(member.name, {create: true});
        const output = await handle.createWritable();
        await output.write(page.file.slice(member.position, member.position + member.present));
        await output.close();
      } catch (error) {
        refusals.push(text("tavornikCouldNotWrite", member.name));
        say(refusals.join("\n"));
      }
    }
  } else {
    // One at a time: a browser takes only so many downloads started at once.
    for (const member of safe) {
      download(member);
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
  }
}

// A list file's words select besides the typed ones, as @LIST does (null: none).
async function useListFile(file) {
  page.list = file ? new Uint8Array(await file.arrayBuffer()) : null;
  select();
}

// The files to store, as given: a folder dropped among them is no regular file.
function chooseFiles(files) {
  page.files = files;
  showButtons();
}

// Plans a new group file from the files to store (`adding`: the open one with
// them added or replacing members, as --add; else from them alone, as --create)
// and, when nothing was refused, opens it.
async function makeGroupFile(adding) {
  const name = adding ? page.name : document.getElementById("new-name").value;
  const started = page.tool.ccall("tavornikStartChange", "number", ["number", "string"],
                                  [adding ? 1 : 0, name]);
  // A group file that may not be changed is the one thing said, as on the command line.
  for (const {file, regular} of started ? page.files : []) {
    page.tool.ccall("tavornikPlanFile", "number", ["string", "number", "number"],
                    [file.name, file.size, regular ? 1 : 0]);
  }
  const count = page.tool.ccall("tavornikFinishChange", "number", ["number"], [adding ? 1 : 0]);
  await openChange(count, name, page.files.map(({file}) => file), adding);
}

// Plans the open group file without the marked members, as --delete.
async function deleteSelected() {
  const marks = new Uint8Array(page.members.length);
  for (const entry of page.marked) marks[entry] = 1;
  const count = withBytes(marks, (at) =>
      page.tool.ccall("tavornikDelete", "number", ["number", "string"], [at, page.name]));
  await openChange(count, page.name, [], true);
}

// Puts the planned group file of `count` entries together (the directory the
// module laid, then each member's bytes: a slice of one of `files` or of the open
// group file) and opens it, not saved yet. A negative count: nothing was planned.
async function openChange(count, name, files, keepsPlace) {
  const said = text("tavornikMessages").trimEnd();
  if (count < 0) {
    say(said);
    return;
  }
  const at = page.tool.ccall("tavornikNewDirectory", "number", [], []);
  const size = page.tool.ccall("tavornikNewDirectorySize", "number", [], []);
  const parts = [page.tool.HEAPU8.slice(at, at + size)];
  for (let entry = 0; entry < count; ++entry) {
    const file = page.tool.ccall("tavornikNewEntryFile", "number", ["number"], [entry]);
    const bytes = page.tool.ccall("tavornikNewEntrySize", "number", ["number"], [entry]);
    if (file >= 0) {
      parts.push(files[file].slice(0, bytes));
    } else {
      const position = page.tool.ccall("tavornikNewEntryPosition", "number", ["number"], [entry]);
      parts.push(page.file.slice(position, position + bytes));
    }
  }
  const made = new Blob(parts, {type: "application/octet-stream"});
  // A change of the open file may be written back where it came from; a new
  // group file has no place yet.
  await openGroupFile(made, keepsPlace ? page.handle : null, name, said === "" ? [] : [said]);
  page.changed = true;
  showState();
  showButtons();
}

// The open group file as a download under its name.
function save() {
  handOut(0, page.file.size, page.name);
  page.changed = false;
  showState();
  showButtons();
}

// Writes the changed group file back to the file it was opened from: the browser
// writes beside it and puts the new file in its place only when it is complete,
// so that the file is either the old one or the new one whole.
async function saveBack() {
  try {
    const output = await page.handle.createWritable();
    await output.write(page.file);
    await output.close();
  } catch (error) {
    say([text("tavornikCouldNotWrite", page.name), text("tavornikNotChanged", page.name)]
        .join("\n"));
    return;
  }
  await openGroupFile(await page.handle.getFile(), page.handle);
}

// Opens a group file through the browser's file picker, which lets the page
// write the file back.
async function openInPlace() {
  let handle;
  try {
    [handle] = await window.showOpenFilePicker();
  } catch (error) {
    return;  // no file chosen
  }
  await openGroupFile(await handle.getFile(), handle);
}

// `action` (which may return a promise) as a handler that marks the page busy
// while it runs: aria-busy on the page, which screen readers heed, and which
// anything waiting for the page to settle can see.
function busy(action) {
  return async (...args) => {
    const main = document.querySelector("main");
    page.working += 1;
    main.setAttribute("aria-busy", "true");
    try {
      await action(...args);
    } finally {
      page.working -= 1;
      if (page.working === 0) main.setAttribute("aria-busy", "false");
    }
  };
}

// The drop zone `zone` hands what is dropped on it to `use`.
function dropZone(zone, use) {
  zone.addEventListener("dragover", (event) => {
    event.preventDefault();
    zone.classList.add("over");
  });
  zone.addEventListener("dragleave", () => zone.classList.remove("over"));
  zone.addEventListener("drop", busy((event) => {
    event.preventDefault();
    zone.classList.remove("over");
    return use(event.dataTransfer);
  }));
}

// The smallest WebAssembly module with a SIMD instruction (a function that gives
// a v128 constant): where the browser finds it valid, the page runs the module
// built with SIMD, whose selection tries several members at once.
const kSimdProbe = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // "\0asm", version 1
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,        // type: () -> v128
  0x03, 0x02, 0x01, 0x00,                          // one function of that type
  0x0a, 0x16, 0x01, 0x14, 0x00,                    // its code: no locals,
  0xfd, 0x0c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // v128.const 0
  0x0b,                                            // end
]);

async function start() {
  page.tool = WebAssembly.validate(kSimdProbe) ? await createTavornikSimd() :
      await createTavornik();
  document.getElementById("group-file").addEventListener("change", busy(async (event) => {
    if (event.target.files.length > 0) await openGroupFile(event.target.files[0]);
  }));
  dropZone(document.getElementById("drop"), async (dropped) => {
    if (dropped.files.length === 0) return;
    // Where the browser gives a handle for a dropped file, it may be written back.
    const item = dropped.items[0];
    const handle = typeof item.getAsFileSystemHandle === "function" ?
        item.getAsFileSystemHandle() : null;
    const file = dropped.files[0];
    const given = handle ? await handle.catch(() => null) : null;
    await openGroupFile(file, given && given.kind === "file" ? given : null);
  });
  dropZone(document.getElementById("drop-files"), (dropped) => {
    const files = [];
    for (let i = 0; i < dropped.items.length; ++i) {
      const entry = dropped.items[i].webkitGetAsEntry ? dropped.items[i].webkitGetAsEntry() : null;
      const file = dropped.items[i].getAsFile();
      if (file) files.push({file, regular: !(entry && entry.isDirectory)});
    }
    chooseFiles(files);
  });
  document.getElementById("member-files").addEventListener("change", (event) => {
    chooseFiles([...event.target.files].map((file) => ({file, regular: true})));
  });
  document.getElementById("new-name").addEventListener("input", showButtons);
  document.getElementById("create").addEventListener("click", busy(() => makeGroupFile(false)));
  document.getElementById("add").addEventListener("click", busy(() => makeGroupFile(true)));
  document.getElementById("delete").addEventListener("click", busy(deleteSelected));
  document.getElementById("save").addEventListener("click", save);
  document.getElementById("save-back").addEventListener("click", busy(saveBack));
  // A change not saved is not lost without a question.
  window.addEventListener("beforeunload", (event) => {
    if (page.changed) event.preventDefault();
  });
  if (typeof window.showOpenFilePicker === "function") {
    const button = document.getElementById("open-in-place");
    button.hidden = false;
    button.addEventListener("click", busy(openInPlace));
  }
  document.getElementById("selection").addEventListener("input", select);
  document.getElementById("list-file").addEventListener("change", busy((event) =>
      useListFile(event.target.files.length > 0 ? event.target.files[0] : null)));
  dropZone(document.getElementById("drop-list"), async (dropped) => {
    if (dropped.files.length > 0) await useListFile(dropped.files[0]);
  });
  document.getElementById("how").textContent = canWriteFolders() ?
      "One extracted member downloads; several are written into a folder you pick." :
      "Each extracted member downloads on its own (this browser cannot write into a folder).";
  document.getElementById("extract").addEventListener("click", busy(extractSelected));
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
  // Ready: the page was busy while the module loaded.
  document.querySelector("main").setAttribute("aria-busy", "false");
}

start();
