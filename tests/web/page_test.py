#!/usr/bin/python3
"""The browser page (build-web/tavornik.html) in headless Chromium, held to the
command line: the members each selection marks are those `tavornik --list` lists,
the damage messages are the command line's, names are shown as text, no request
leaves the page, and its controls are labelled. Saves screenshots at 1280x800 and
390x844 beside the page.

    page_test.py PAGE TAVORNIK
Exit status 77 (skipped) when the page, Chromium or Selenium is missing.
"""
import functools
import http.server
import json
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

SKIP = 77
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def group_file(members):
    """The bytes of a group file: (name bytes, data bytes) pairs."""
    out = b"Tarnquavelix" + struct.pack("<I", len(members))
    for name, data in members:
        out += name.ljust(12, b"\0") + struct.pack("<I", len(data))
    for _, data in members:
        out += data
    return out


def cli_list(tavornik, folder, group, word):
    """The names `tavornik --list GROUP WORD` lists, in directory order."""
    run = subprocess.run([tavornik, "--list", group, word], cwd=folder, capture_output=True)
    lines = run.stdout.decode("utf-8", "replace").splitlines()
    if len(lines) < 2 or not lines[0].strip().startswith("Size"):
        return []
    # "      Size  Name" lines, then the total: the name is what follows the size.
    return [line[12:].split(" (truncated")[0] for line in lines[1:-1]]


def main():
    page, tavornik = Path(sys.argv[1]).resolve(), str(Path(sys.argv[2]).resolve())
    if not page.exists() or not Path("/usr/bin/chromium").exists():
        print("no page or no Chromium: build the page with scripts/web")
        return SKIP
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
    except ImportError:
        print("no python3-selenium")
        return SKIP

    folder = Path(tempfile.mkdtemp(prefix="tavornik-page-"))
    names = [b"README.TXT", b"readme.doc", b"GLYFS000.PIC", b"A.B", b"ABCDEFGH.IJK",
             b"\x82T\x82.TXT", b"\x8e\x99.DAT", b"<img src=x>", b"<b>x</b>", b"A&amp;B",
             b"NOEXT", b".HIDDEN", b"X Y.TXT", b"\x01CTRL.TXT", b"Z.TXT", b"..", b"CON.TXT",
             b"<script>"]
    members = [(name, bytes([65 + i]) * (i + 3)) for i, name in enumerate(names)]
    (folder / "g.dat").write_bytes(group_file(members))
    whole = group_file([(b"A.TXT", b"aaaa"), (b"B.TXT", b"bbbbbbbb")])
    (folder / "cut.dat").write_bytes(whole[:-3])
    (folder / "short.dat").write_bytes(whole[:16 + 16 + 4])
    (folder / "bad.dat").write_bytes(b"not a group file")

    words = ["*.*", "*", "*.", ".*", "?.?", "?.*", "*.TXT", "*.txt", "*.T?T", "readme.*",
             "README.TXT", "readme.txt", "README", "README.DOC", "R*", "r*.d*", "G*", "GLYFS000.PIC",
             "glyfs000.picX", "GLYFS000X.PIC", "A.B", "a.b", "A.*", "A*", "*.B", "ABCDEFGH.IJK",
             "ABCDEFGHI.IJK", "ABCDEFGH.IJKL", "????????.???", "?????.*", "éTé.TXT", "ÉTÉ.TXT",
             "é*", "ÄÖ.DAT", "äö.dat", "Ä*", "<img*", "<i*", "<B>X</B>", "<*", "A&AMP;B",
             "A&*", "NOEXT", "NOEXT.", "NOEXT.*", "NO*", ".HIDDEN", ".*", "*.HIDDEN", "X", "X*",
             "Z.TXT", "Z", "nothing", "Q*.Q", "*.DAT", "*.PIC", "*.IJK", "??.*"]
    check(len(words) >= 50, "at least 50 selections")

    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1280,800",
                     f"--user-data-dir={folder / 'profile'}"]:
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    downloads = folder / "downloads"
    downloads.mkdir()
    options.add_experimental_option("prefs", {
        "download.default_directory": str(downloads),
        "download.prompt_for_download": False,
        "profile.default_content_setting_values.automatic_downloads": 1,
    })
    # The same page from a static web server on this machine.
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *arguments):
            pass

    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Quiet, directory=str(page.parent)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    served = f"http://127.0.0.1:{server.server_address[1]}/{page.name}"
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.get(page.as_uri())
        driver.implicitly_wait(5)

        def settle():
            """Waits until the page has done what it was asked (aria-busy)."""
            for _ in range(400):
                if driver.execute_script(
                        "return document.querySelector('main').getAttribute('aria-busy')") == "false":
                    return
                time.sleep(0.025)
            check(False, "the page settles")

        settle()

        def open_file(path):
            driver.execute_script("document.getElementById('selection').value = ''")
            chooser = driver.find_element(By.ID, "group-file")
            # Emptied first: choosing the file the box holds again changes nothing.
            driver.execute_script("arguments[0].value = ''", chooser)
            chooser.send_keys(str(path))
            settle()

        def shown_names():
            return [row.find_elements(By.TAG_NAME, "td")[0].text
                    for row in driver.find_elements(By.CSS_SELECTOR, "#members tbody tr")]

        def marked_names():
            return driver.execute_script(
                "return [...document.querySelectorAll('#members tbody tr[aria-selected=true]')]"
                ".map(row => row.cells[0].textContent)")

        def drop(zone, files):
            """Drops `files` ((name, bytes) pairs) on the element `zone`, as a drag
            from the desktop does."""
            driver.execute_script(
                "const transfer = new DataTransfer();"
                "for (const [name, bytes] of arguments[1]) {"
                "  transfer.items.add(new File([new Uint8Array(bytes)], name)); }"
                "const zone = document.getElementById(arguments[0]);"
                "for (const kind of ['dragover', 'drop']) {"
                "  zone.dispatchEvent(new DragEvent(kind, {dataTransfer: transfer, bubbles: true,"
                "                                          cancelable: true})); }",
                zone, [[name, list(data)] for name, data in files])
            settle()

        def select(word):
            driver.execute_script(
                "const box = document.getElementById('selection'); box.value = arguments[0];"
                "box.dispatchEvent(new Event('input'));", word)

        open_file(folder / "g.dat")
        driver.find_element(By.CSS_SELECTOR, "#members tbody tr")
        every = cli_list(tavornik, folder, "g.dat", "*.*")
        shown = driver.execute_script(
            "return [...document.querySelectorAll('#members tbody tr')]"
            ".map(row => row.cells[0].textContent)")
        check(shown == every + [n for n in shown if n not in every] and set(every) <= set(shown),
              f"the table shows every member: {shown} / {every}")
        def check_selections(how):
            for word in words:
                expected = cli_list(tavornik, folder, "g.dat", word)
                select(word)
                check(marked_names() == expected,
                      f"selection {word!r} {how}: {marked_names()} != {expected}")

        check_selections("(the SIMD module)")

        # Sorting by a column, and back in directory order by the offsets.
        driver.find_element(By.CSS_SELECTOR, "th button[data-sort=name]").click()
        check(shown_names() == sorted(shown), f"sorted by name: {shown_names()}")
        driver.find_element(By.CSS_SELECTOR, "th button[data-sort=position]").click()
        check(shown_names() == shown, "sorted by offset: directory order")

        # The keyboard reaches every control and row, and marks a row.
        select("README.TXT")
        def tab_reaches(controls):
            driver.execute_script("document.getElementById('group-file').focus()")
            reached = []
            for _ in range(24):
                active = driver.switch_to.active_element
                reached.append(active.get_attribute("id") or active.get_attribute("data-sort")
                               or active.tag_name)
                ActionChains(driver).send_keys(Keys.TAB).perform()
            for control in controls:
                check(control in reached, f"Tab reaches {control}: {reached}")

        tab_reaches(["group-file", "drop", "selection", "extract", "list-file", "member-files",
                     "drop-files", "new-name", "delete", "save", "name", "size", "position", "tr"])
        select("")
        driver.execute_script("document.querySelector('#members tbody tr').focus()")
        ActionChains(driver).send_keys(Keys.SPACE).perform()
        check(marked_names() == [shown[0]], f"Space marks the focused row: {marked_names()}")
        ActionChains(driver).send_keys(Keys.ENTER).perform()
        check(marked_names() == [], "Enter unmarks it")

        # Names are text: no element comes from a member's name.
        check(driver.execute_script("return document.querySelectorAll("
                                    "'#members img, #members b, #members script').length") == 0,
              "a name made an element")
        check("<img src=x>" in shown, "the name <img src=x> is shown as those characters")

        # Beside the page where it may be written (not for an ordinary user's run
        # of a tree root built).
        shots = page.parent if os.access(page.parent, os.W_OK) else folder
        select("*.TXT")
        driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0)")
        driver.save_screenshot(str(shots / "page-1280x800.png"))
        driver.set_window_size(390, 844)
        driver.save_screenshot(str(shots / "page-390x844.png"))
        driver.set_window_size(1280, 800)

        # A list file's words select as the command line's @LIST does.
        (folder / "wanted.lst").write_bytes("readme.*\r\n<b>*\n*.DAT ÉTÉ.TXT\n".encode())
        select("")
        driver.find_element(By.ID, "list-file").send_keys(str(folder / "wanted.lst"))
        expected = cli_list(tavornik, folder, "g.dat", "@wanted.lst")
        for _ in range(100):  # the page reads the list file in the background
            if marked_names():
                break
            time.sleep(0.05)
        check(sorted(marked_names()) == sorted(expected) and expected,
              f"list file: {marked_names()} != {expected}")
        driver.execute_script("const box = document.getElementById('list-file'); box.value = '';"
                              "box.dispatchEvent(new Event('change'))")
        for _ in range(100):
            if not marked_names():
                break
            time.sleep(0.05)
        drop("drop-list", [("wanted.lst", (folder / "wanted.lst").read_bytes())])
        for _ in range(100):
            if marked_names():
                break
            time.sleep(0.05)
        check(sorted(marked_names()) == sorted(expected),
              f"list file dropped: {marked_names()} != {expected}")

        # Extraction where the browser downloads each member: the bytes the command
        # line extracts, and its refusal of names that are no file names.
        driver.execute_script("delete window.showDirectoryPicker")
        select("*.* ..")
        driver.find_element(By.ID, "extract").click()
        extracted = Path(tempfile.mkdtemp(dir=folder))
        cli = subprocess.run([tavornik, str(folder / "g.dat"), "*.*", ".."], cwd=extracted,
                             capture_output=True)
        # The page's members go to whatever system the browser runs on, so it also
        # refuses what only Windows refuses (here, on Linux, the command line
        # writes them): "<" and ">", and a device name.
        windows_only = {"<img src=x>", "CON.TXT", "<script>"}
        refused = [line for line in cli.stdout.decode().splitlines() if line.startswith("Error")]
        refused += [f"Error: Could not write to {name}" for name in windows_only]
        order = {name: at for at, name in enumerate(shown)}
        refused.sort(key=lambda line: order[line[len("Error: Could not write to "):]])
        # The browser names a download without a leading dot.
        expected = {name.lstrip("."): (extracted / name).read_bytes()
                    for name in os.listdir(extracted) if name not in windows_only}
        for _ in range(200):
            if all((downloads / name).exists() for name in expected):
                break
            time.sleep(0.05)
        for name, data in expected.items():
            got = (downloads / name).read_bytes() if (downloads / name).exists() else None
            check(got == data, f"downloaded {name!r}")
        check(sorted(os.listdir(downloads)) == sorted(expected), "only the members downloaded")
        shown = driver.find_element(By.ID, "messages").text.splitlines()
        check(shown == refused, f"refusals: {shown} != {refused}")

        # Damage: the command line's messages.
        open_file(folder / "cut.dat")
        driver.find_element(By.CSS_SELECTOR, "#members tbody tr")
        message = driver.find_element(By.ID, "messages").text
        check(message == "Error: B.TXT is truncated in group file", f"truncated member: {message!r}")
        open_file(folder / "bad.dat")
        drop("drop", [("cut.dat", (folder / "cut.dat").read_bytes())])
        for _ in range(100):
            if driver.find_element(By.ID, "messages").text == message:
                break
            time.sleep(0.05)
        check(driver.find_element(By.ID, "messages").text == message and
              shown_names() == ["A.TXT", "B.TXT"], "a group file dropped on the page")
        open_file(folder / "bad.dat")
        message = driver.execute_script("return document.getElementById('messages').textContent")
        cli = subprocess.run([tavornik, "bad.dat", "*.*"], cwd=folder, capture_output=True)
        check(message == cli.stdout.decode().strip(), f"not a group file: {message!r}")
        # A count past what a group file may hold (and past the end of the file).
        (folder / "count.dat").write_bytes(whole[:12] + struct.pack("<I", 5000) + whole[16:])
        open_file(folder / "count.dat")
        message = driver.execute_script("return document.getElementById('messages').textContent")
        cli = subprocess.run([tavornik, "--list", "count.dat"], cwd=folder, capture_output=True)
        check(message == cli.stdout.decode().strip() and "not a valid" in message,
              f"a count of 5000: {message!r} != {cli.stdout!r}")
        open_file(folder / "short.dat")
        message = driver.execute_script("return document.getElementById('messages').textContent")
        cli = subprocess.run([tavornik, "--list", "short.dat"], cwd=folder, capture_output=True)
        extraction = subprocess.run([tavornik, str(folder / "short.dat"), "*.*"],
                                    cwd=tempfile.mkdtemp(dir=folder), capture_output=True)
        said = cli.stdout.decode().splitlines() + extraction.stdout.decode().splitlines()
        for line in message.splitlines():
            check(line in said, f"directory past the end: {line!r} not in {said}")

        # Making and changing group files: the bytes and the messages of --create,
        # --add and --delete, given the same files in the same order.
        store, other, work = folder / "store", folder / "other", folder / "work"
        for made in (store, other, work):
            made.mkdir()
        contents = {"a.txt": b"alpha", "B.TXT": b"bee" * 1000, "été.txt": b"summer",
                    "EMPTY": b"", "README.1ST": bytes(range(256)) * 300, "A&B.TXT": b"and"}
        for name, data in contents.items():
            (store / name).write_bytes(data)
        (other / "b.txt").write_bytes(b"replaced")
        (other / "C.DAT").write_bytes(b"sea")
        (other / "a.txt").write_bytes(b"one name")
        (other / "A.TXT").write_bytes(b"the same name")
        (other / "LONGNAME1.TXT").write_bytes(b"too long")
        (other / "<b>.x").write_bytes(b"no DOS name")
        with open(other / "BIG.BIN", "wb") as out:
            out.truncate(1 << 32)

        def give(paths):
            """The files to store: these, in this order (a file box adds to what it has)."""
            chooser = driver.find_element(By.ID, "member-files")
            driver.execute_script("arguments[0].value = ''", chooser)
            chooser.send_keys("\n".join(map(str, paths)))

        def said():
            return driver.execute_script(
                "return document.getElementById('messages').textContent").splitlines()

        def cli_run(arguments, cwd=work):
            run = subprocess.run([tavornik] + [str(a) for a in arguments], cwd=cwd,
                                 capture_output=True)
            return run.stdout.decode().splitlines()

        def saved(name):
            """The open group file, saved as a download named `name`."""
            for old in downloads.iterdir():
                old.unlink()
            driver.find_element(By.ID, "save").click()
            for _ in range(200):
                if (downloads / name).exists() and not any(
                        d.suffix == ".crdownload" for d in downloads.iterdir()):
                    break
                time.sleep(0.05)
            return (downloads / name).read_bytes() if (downloads / name).exists() else None

        def click(button):
            driver.find_element(By.ID, button).click()
            settle()

        paths = [store / name for name in contents]
        expected = cli_run(["--create", "NEW.DAT"] + paths)
        give(paths)
        tab_reaches(["create", "add"])
        driver.execute_script("document.getElementById('new-name').value = 'NEW.DAT'")
        click("create")
        check(said() == expected, f"--create's messages: {said()} != {expected}")
        check(saved("NEW.DAT") == (work / "NEW.DAT").read_bytes(), "the group file --create makes")
        # The same files dropped on the page, the same group file.
        drop("drop-files", [(path.name, path.read_bytes()) for path in paths])
        click("create")
        check(said() == expected, f"--create's messages, files dropped: {said()} != {expected}")
        check(saved("NEW.DAT") == (work / "NEW.DAT").read_bytes(), "--create from dropped files")

        added = [other / "b.txt", other / "C.DAT"]
        expected = cli_run(["--add", "NEW.DAT"] + added)
        give(added)
        click("add")
        check(said() == expected, f"--add's messages: {said()} != {expected}")
        check(saved("NEW.DAT") == (work / "NEW.DAT").read_bytes(), "the group file --add makes")

        # The list file given above still selects, as @LIST does.
        expected = cli_run(["--delete", "NEW.DAT", "*.TXT", "<*", f"@{folder / 'wanted.lst'}"])
        select("*.TXT <*")
        click("delete")
        check(said() == expected, f"--delete's messages: {said()} != {expected}")
        check(saved("NEW.DAT") == (work / "NEW.DAT").read_bytes(), "the group file --delete makes")

        # What the command line refuses, the page refuses with its messages, and
        # makes nothing.
        # (The command line runs beside the files: its messages name them as given.)
        refused_files = ["a.txt", "LONGNAME1.TXT", "A.TXT", "BIG.BIN", "<b>.x"]
        expected = cli_run(["--create", work / "REFUSED.DAT"] + refused_files, cwd=other)
        check(len(expected) == 4 and not (work / "REFUSED.DAT").exists(),
              f"the command line refuses: {expected}")
        before = driver.execute_script("return document.getElementById('state').textContent")
        give([other / name for name in refused_files])
        click("create")
        check(said() == expected, f"refused files: {said()} != {expected}")
        check(driver.execute_script("return document.getElementById('state').textContent")
              == before, "a refused plan opens nothing")
        (work / "FULL.DAT").write_bytes(group_file([(b"M%04d.DAT" % i, b"") for i in range(4096)]))
        open_file(work / "FULL.DAT")
        driver.find_element(By.CSS_SELECTOR, "#members tbody tr")
        expected = cli_run(["--add", work / "FULL.DAT", "a.txt"], cwd=store)
        give([store / "a.txt"])
        click("add")
        check(said() == expected and len(expected) == 1, f"a 4097th file: {said()} != {expected}")
        for damaged in ("cut.dat", "bad.dat"):
            open_file(folder / damaged)
            expected = cli_run(["--add", damaged, store / "a.txt"], cwd=folder)
            give([store / "a.txt"])
            click("add")
            check(said() == expected and len(expected) == 1,
                  f"adding to {damaged}: {said()} != {expected}")
        (other / "BIG.BIN").unlink()

        # A 4 GiB group file (sparse here) lists its members without its data
        # being read: the last member lies past 4 GiB.
        huge = folder / "huge.dat"
        big = 0xFFFFFFFF
        huge.write_bytes(group_file([(b"BIG.BIN", b""), (b"LAST.TXT", b"")])[:16] +
                         b"BIG.BIN".ljust(12, b"\0") + struct.pack("<I", big) +
                         b"LAST.TXT".ljust(12, b"\0") + struct.pack("<I", 10))
        with open(huge, "r+b") as out:
            out.truncate(16 + 32 + big + 10)
        open_file(huge)
        for _ in range(100):
            if driver.find_element(By.ID, "total").text.endswith("2 members"):
                break
            time.sleep(0.05)
        rows = driver.execute_script(
            "return [...document.querySelectorAll('#members tbody tr')]"
            ".map(row => [...row.cells].map(cell => cell.textContent))")
        check(rows == [["BIG.BIN", str(big), "48"], ["LAST.TXT", "10", str(48 + big)]],
              f"the 4 GiB group file: {rows}")
        check(driver.find_element(By.ID, "messages").text == "", "the 4 GiB file is whole")
        huge.unlink()

        # The page served by a plain web server, where the browser gives it a private
        # folder: that folder stands in for the pickers of the File System Access
        # API, which a headless browser cannot show.
        driver.get(served)
        settle()
        open_file(folder / "g.dat")
        driver.find_element(By.CSS_SELECTOR, "#members tbody tr")

        # Extraction into a folder the user picks: the same files, an old file
        # replaced whole, the same refusals, and a folder in a member's way refused
        # as the command line refuses it (the other members still written).
        def in_browser(script, *arguments):
            """Runs `script` (async, its value is `return`ed) in the page."""
            return driver.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                f"(async () => {{ {script} }})().then(done, (error) => done('failed: ' + error));",
                *arguments)

        def private_files(folder_name):
            files = in_browser(
                "const root = await navigator.storage.getDirectory();"
                "const folder = arguments[0] ? await root.getDirectoryHandle(arguments[0]) : root;"
                "const files = {};"
                "for await (const [name, handle] of folder.entries()) {"
                "  files[name] = handle.kind !== 'file' ? null :"
                "      [...new Uint8Array(await (await handle.getFile()).arrayBuffer())]; }"
                "return files;", folder_name)
            if isinstance(files, str):
                return {"": files}  # what went wrong, to be shown
            return {name: None if data is None else bytes(data) for name, data in files.items()}

        check(in_browser(
            "const root = await navigator.storage.getDirectory();"
            "const out = await root.getDirectoryHandle('out', {create: true});"
            "const old = await out.getFileHandle('README.TXT', {create: true});"
            "const writer = await old.createWritable();"
            "await writer.write(new Uint8Array(100).fill(120)); await writer.close();"
            "await out.getDirectoryHandle('A.B', {create: true});"
            "window.showDirectoryPicker = async () => out; return true;") is True,
              "the private folder stands in for the picker")
        select("*.* ..")
        driver.find_element(By.ID, "extract").click()
        expected = {name: (extracted / name).read_bytes()
                    for name in os.listdir(extracted) if name not in windows_only}
        expected["A.B"] = None  # the folder, left as it was
        for _ in range(100):
            if private_files("out") == expected:
                break
            time.sleep(0.05)
        got = private_files("out")
        check(got == expected, f"extracted into a folder: {sorted(got)} != {sorted(expected)}")
        shown = driver.find_element(By.ID, "messages").text.splitlines()
        check(shown == refused + ["Error: Could not write to A.B"],
              f"refusals into a folder: {shown} != {refused}")

        # One member downloads under its name, even where a folder could be picked.
        before = private_files("out")
        for old_download in downloads.iterdir():
            old_download.unlink()
        select("GLYFS000.PIC")
        driver.find_element(By.ID, "extract").click()
        settle()
        for _ in range(100):
            if (downloads / "GLYFS000.PIC").exists():
                break
            time.sleep(0.05)
        got = (downloads / "GLYFS000.PIC").read_bytes() if (
            downloads / "GLYFS000.PIC").exists() else None
        check(got == (extracted / "GLYFS000.PIC").read_bytes(), "one member downloaded")
        check(private_files("out") == before, "one member: nothing written into the folder")

        # Written back to the file it was opened from, where the browser gives the
        # page a handle to it (the private folder's file stands in for the picker).
        cli_run(["--create", "BACK.DAT"] + paths)
        in_browser(
            "const root = await navigator.storage.getDirectory();"
            "const handle = await root.getFileHandle('BACK.DAT', {create: true});"
            "const writer = await handle.createWritable();"
            "await writer.write(new Uint8Array(arguments[0])); await writer.close();"
            "await openGroupFile(await handle.getFile(), handle); return true;",
            list((work / "BACK.DAT").read_bytes()))
        check(driver.find_element(By.ID, "save-back").get_attribute("disabled") is not None,
              "nothing to write back before a change")
        expected = cli_run(["--add", "BACK.DAT"] + added)
        give(added)
        click("add")
        check(said() == expected, f"--add before writing back: {said()} != {expected}")
        click("save-back")
        for _ in range(100):
            if private_files("").get("BACK.DAT") == (work / "BACK.DAT").read_bytes():
                break
            time.sleep(0.05)
        back = private_files("")
        check(back.get("BACK.DAT") == (work / "BACK.DAT").read_bytes(),
              "the group file written back is --add's")
        check(sorted(back) == ["BACK.DAT", "out"], f"nothing else left in the folder: {sorted(back)}")
        check(driver.find_element(By.ID, "state").text == "BACK.DAT", "written back: saved")


        # A browser without WebAssembly SIMD runs the module built without it: the
        # same selections, and the same group file made. The SIMD module is made
        # unusable there, so that running it anyway fails.
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            WebAssembly.validate = () => false;
            Object.defineProperty(window, "createTavornikSimd", {
              value: () => { throw new Error("the SIMD module ran without SIMD"); },
              writable: false, configurable: false});"""})
        driver.get(page.as_uri())
        settle()
        open_file(folder / "g.dat")
        driver.find_element(By.CSS_SELECTOR, "#members tbody tr")
        check_selections("(the module without SIMD)")
        (work / "NEW.DAT").unlink()
        expected = cli_run(["--create", "NEW.DAT"] + paths)
        give(paths)
        driver.execute_script("document.getElementById('new-name').value = 'NEW.DAT'")
        click("create")
        check(said() == expected, f"--create's messages without SIMD: {said()} != {expected}")
        check(saved("NEW.DAT") == (work / "NEW.DAT").read_bytes(), "--create without SIMD")

        # Labels: every control and the table have an accessible name.
        tree = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        named = {(node.get("role", {}).get("value"), node.get("name", {}).get("value"))
                 for node in tree}
        for role, name in [("table", "Members of the group file"),
                           ("textbox", "Select (names, ? and * patterns)"),
                           ("button", "Extract selected"),
                           ("textbox", "Name of a new group file"),
                           ("button", "New group file from these files"),
                           ("button", "Add them to the open group file"),
                           ("button", "Delete selected"), ("button", "Save as download"),
                           ("button", "Save to the opened file")]:
            check((role, name) in named, f"{role} labelled {name!r}")

        # Nothing went wrong on the page: no error, no refusal by its policy.
        for entry in driver.get_log("browser"):
            check(entry["level"] != "SEVERE", f"the console: {entry['message'][:200]}")

        # Nothing left the page: every request the page made (from disk and from
        # the server) is the page itself or its own data.
        pages = {page.as_uri(), served}
        for entry in driver.get_log("performance"):
            event = json.loads(entry["message"])["message"]
            if event["method"] != "Network.requestWillBeSent":
                continue
            if event["params"].get("documentURL") not in pages:
                continue  # the browser's own pages
            url = event["params"]["request"]["url"]
            check(url in pages or url.startswith(("data:", "blob:")), f"a request: {url}")
    finally:
        driver.quit()
        server.shutdown()
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("the page agrees with the command line")
    return 0


if __name__ == "__main__":
    os.environ.setdefault("HOME", tempfile.gettempdir())
    sys.exit(main())
