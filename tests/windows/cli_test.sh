#!/usr/bin/env bash
# tavornik.exe under wine, started the Windows way: exact standard output (CR LF
# line ends), exit status and files for each case.
#   cli_test.sh TAVORNIK_EXE SOURCE_DIR VERSION HOLD_OPEN_EXE WINDOWS_ZIP PAGE
set -uo pipefail
exe="$1"
source="$2"
version="$3"
hold_open="$4"
zip="$5"
page="$6"
export WINEDEBUG=-all
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
passes=0

# expect LABEL STATUS EXPECTED_OUTPUT -- ARGS...: runs the tool in $work.
expect() {
  local label="$1" status="$2" expected="$3"
  shift 4
  local code
  # One run: its output to a file, its status kept (a second run could differ,
  # and would hide what the first one did).
  (cd "$work" && wine "$exe" "$@" >"$scratch/out" 2>/dev/null)
  code=$?
  if [ "$(od -An -c <"$scratch/out")" != "$(printf '%s' "$expected" | od -An -c)" ] ||
    [ "$code" != "$status" ]; then
    echo "FAIL: $label: status $code (expected $status), output:"
    od -c "$scratch/out" | head -20
    failures=$((failures + 1))
  else
    passes=$((passes + 1))
  fi
}

check() {
  local label="$1"
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    echo "FAIL: $label"
    failures=$((failures + 1))
    return 1
  fi
}

# group NAME DATA...: a group file of members NAME DATA, in order, on stdout.
group() {
  python3 - "$@" <<'PY'
import struct, sys
import os
args = [os.fsencode(a) for a in sys.argv[1:]]
members = list(zip(args[0::2], args[1::2]))
out = b"Tarnquavelix" + struct.pack("<I", len(members))
for name, data in members:
    out += name.ljust(12, b"\0") + struct.pack("<I", len(data))
for name, data in members:
    out += data
sys.stdout.buffer.write(out)
PY
}

new_work() {
  work="$scratch/$1"
  mkdir -p "$work"
}

# The README's example, byte-exact.
new_work sample
cp "$source/examples/plorn.dat" "$work/"
expect "the sample" 0 $'Extracting glyfs000.pic...\r\nExtracting vestrome.lvl...\r\n' -- \
  plorn.dat '*.lvl' glyfs000.pic
check "glyfs000.pic byte-exact" cmp -s "$work/glyfs000.pic" "$source/examples/members/glyfs000.pic"
check "vestrome.lvl byte-exact" cmp -s "$work/vestrome.lvl" "$source/examples/members/vestrome.lvl"
expect "listing" 0 $'      Size  Name\r\n        43  readme.txt\r\n       256  glyfs000.pic\r\n        55  vestrome.lvl\r\n        11  hueboks.dat\r\n       365  4 members\r\n' -- \
  --list plorn.dat
expect "version" 0 "tavornik $version"$'\r\n' -- --version
expect "a missing group file" 1 $'Error: none.dat could not be opened\r\n' -- none.dat '*.*'
expect "too few arguments" 2 \
  $'TAVORNIK [grouped file][@file or filespec...]           by Ostrevin\r\n   This program extracts files from a previously grouped group file.\r\n   You can extract files using the ? and * wildcards.\r\n   Ex: tavornik plorn.dat glyfs000.pic vestrome.lvl hueboks.dat\r\n      (plorn.dat is the group file, the rest are the files to extract)\r\nTry \'tavornik --help\' for more information.\r\n' -- \
  plorn.dat

# Windows' own file-name dangers.
new_work dangers
printf 'my documents' >"$work/Documents list.txt"
# The 8.3 alias the file system gave the long name (wine's are hashed: DOCU~AFX.TXT).
alias=$(basename "$(winepath -s "$work/Documents list.txt" 2>/dev/null)")
check "the long name has an 8.3 alias" test -n "$alias" -a "$alias" != "Documents list.txt"

group NUL.TXT nul CON con A. dot 'A ' space com1.log port "$alias" alias $'\x82TUDE.TXT' etude \
  OK.TXT ok >"$work/g.dat"
expect "devices, trailing dots and spaces, a short alias, code page 437" 1 \
  "Error: Could not write to NUL.TXT"$'\r\n'"Error: Could not write to CON"$'\r\n'"Error: Could not write to A."$'\r\n'"Error: Could not write to A "$'\r\n'"Error: Could not write to com1.log"$'\r\n'"Error: Could not write to $alias"$'\r\n'"Extracting éTUDE.TXT..."$'\r\n'"Extracting OK.TXT..."$'\r\n' -- \
  g.dat '*.*'
check "the long-named file behind the alias is untouched" \
  test "$(cat "$work/Documents list.txt")" = "my documents"
check "the code page 437 name is created as UTF-16" test "$(cat "$work/éTUDE.TXT")" = etude
check "no file for a refused name" test ! -e "$work/A" -a ! -e "$work/CON" -a ! -e "$work/NUL.TXT"

# Replace, don't follow; refuse read-only files, directories and the run's own files.
new_work replace
printf 'old' >"$work/OLD.TXT"
printf 'outside' >"$scratch/target"
ln -s "$scratch/target" "$work/LINK.TXT"
printf 'linked' >"$work/HARD.TXT" && ln "$work/HARD.TXT" "$scratch/elsewhere"
printf 'read-only' >"$work/RO.TXT" && chmod 0444 "$work/RO.TXT"
mkdir "$work/DIR.TXT"
group OLD.TXT new LINK.TXT link HARD.TXT hard RO.TXT ro DIR.TXT dir g.dat self OK.TXT ok \
  >"$work/g.dat"
expect "links, an old file, a read-only file, a directory, the group file" 1 \
  $'Extracting OLD.TXT...\r\nExtracting LINK.TXT...\r\nExtracting HARD.TXT...\r\nError: Could not write to RO.TXT\r\nError: Could not write to DIR.TXT\r\nError: Could not write to g.dat\r\nExtracting OK.TXT...\r\n' -- \
  g.dat '*.*'
check "the old file is replaced" test "$(cat "$work/OLD.TXT")" = new
check "the link is replaced by a file" test ! -L "$work/LINK.TXT" -a "$(cat "$work/LINK.TXT")" = link
check "the link's target is untouched" test "$(cat "$scratch/target")" = outside
check "another hard link keeps its contents" test "$(cat "$scratch/elsewhere")" = linked
check "the read-only file is untouched" test "$(cat "$work/RO.TXT")" = read-only
check "no temporary file is left" test -z "$(ls -A "$work" | grep tavornik)"

# A link to a folder under a member's name, the folder empty or not, inside the
# target folder or outside it: the link is never followed and nothing it leads to
# is removed; where it cannot be replaced safely the member is refused, and the
# run goes on.
new_work folder-links
mkdir "$scratch/outside-empty" "$scratch/outside-full" "$work/inside-empty"
printf 'keep' >"$scratch/outside-full/keep.txt"
ln -s "$scratch/outside-empty" "$work/OUTE.TXT"
ln -s "$scratch/outside-full" "$work/OUTF.TXT"
ln -s inside-empty "$work/INE.TXT"
group OUTE.TXT a OUTF.TXT b INE.TXT c OK.TXT ok >"$work/g.dat"
(cd "$work" && wine "$exe" g.dat '*.*' >"$scratch/out" 2>/dev/null)
code=$?
check "links to folders: the run goes on to OK.TXT" grep -q 'Extracting OK.TXT' "$scratch/out"
check "links to folders: no write error" test -z "$(grep 'Write error' "$scratch/out")"
check "links to folders: OK.TXT is written" test "$(cat "$work/OK.TXT" 2>/dev/null)" = ok
for name in OUTE OUTF INE; do
  # Replaced by the member, or refused and left as it was.
  if [ -L "$work/$name.TXT" ]; then
    check "$name.TXT, left a link, was refused" grep -q "Error: Could not write to $name.TXT" \
      "$scratch/out"
  else
    check "$name.TXT replaced by the member" test -f "$work/$name.TXT"
  fi
done
check "links to folders: status 1 only with a refusal" \
  test "$code" -eq "$(grep -q 'Error: Could not' "$scratch/out" && echo 1 || echo 0)"
check "the empty folder outside is still there" test -d "$scratch/outside-empty"
check "the full folder outside keeps its file" test "$(cat "$scratch/outside-full/keep.txt")" = keep
check "the empty folder inside is still there" test -d "$work/inside-empty"
check "no temporary file is left" test -z "$(ls -A "$work" | grep tavornik)"

# A member's name that another program holds open cannot be replaced: that member
# is refused, its file keeps its bytes, and the run goes on.
new_work held-open
printf 'held' >"$work/HELD.TXT"
group HELD.TXT new NEXT.TXT next >"$work/g.dat"
(cd "$work" && wine "$hold_open" HELD.TXT 8 >/dev/null 2>&1) &
for _ in $(seq 100); do [ -e "$work/READY" ] && break; sleep 0.1; done
expect "a file another program holds open refuses its member only, as every refusal" 1 \
  $'Error: Could not write to HELD.TXT\r\nExtracting NEXT.TXT...\r\n' -- \
  g.dat '*.TXT'
wait
check "the held file keeps its bytes" test "$(cat "$work/HELD.TXT")" = held
check "the next member is written" test "$(cat "$work/NEXT.TXT")" = next

# A list file saved as UTF-16 with a mark (PowerShell's >) is read as its words;
# one without a mark is refused and deletes nothing.
new_work utf16-list
group A.LVL a B.LVL b KEEP.TXT k >"$work/g.dat"
printf '\xff\xfe*\0.\0l\0v\0l\0\r\0\n\0' >"$work/marked.lst"
printf '*\0.\0l\0v\0l\0\r\0\n\0' >"$work/unmarked.lst"
expect "a UTF-16 list file with a mark" 0 $'Extracting A.LVL...\r\nExtracting B.LVL...\r\n' -- \
  g.dat @marked.lst
expect "a UTF-16 list file without a mark is refused" 1 \
  $'Error: unmarked.lst looks like UTF-16 text without a byte-order mark\r\n' -- \
  --delete g.dat @unmarked.lst
check "the refused list deleted nothing" \
  test "$(cd "$work" && wine "$exe" --list g.dat 2>/dev/null | tr -d '\r' | tail -1)" = "         3  3 members"

# First steps that Windows turns: a device as the group file is refused before any
# Adding line; a folder whose name ends in a blank is refused at once, saying why;
# a drive-relative input names its member after what follows the colon; a usage
# error with --to-stdout goes to standard error.
new_work windows-names
printf 'r' >"$work/readme.txt"
expect "--create NUL is refused before any Adding line" 1 \
  $'Error: Could not write to NUL\r\n' -- --create NUL readme.txt
expect "--directory with a trailing blank is refused at once" 1 \
  $'Error: folder x2  ends in a blank or a dot, which Windows drops\r\n' -- \
  --directory "x2 " g.dat '*.*'
expect "--create of a drive-relative path" 0 $'Adding readme.txt...\r\n' -- --create z.dat Z:readme.txt
check "the drive-relative file is stored as readme.txt" \
  test "$(cd "$work" && wine "$exe" --list z.dat 2>/dev/null | tr -d '\r' | sed -n 2p)" = "         1  readme.txt"
(cd "$work" && wine "$exe" --to-stdout g.dat >"$scratch/out" 2>"$scratch/err")
check "a usage error with --to-stdout leaves standard output empty" test ! -s "$scratch/out"
check "a usage error with --to-stdout goes to standard error" \
  grep -q "tavornik: extraction needs a selection" "$scratch/err"

# add_pairs FILE OTHER PAIRS: PAIRS times, a group file FILE of one member, and two
# --add runs at the same time, one naming it FILE, the other OTHER; adds to $lost
# each pair after which a change is missing.
add_pairs() {
  local pair listing
  for ((pair = 1; pair <= $3; pair++)); do
    group A.TXT a >"$work/$1"
    printf x >"$work/X.TXT"
    printf y >"$work/Y.TXT"
    (cd "$work" && wine "$exe" --add "$1" X.TXT >/dev/null 2>&1) &
    (cd "$work" && wine "$exe" --add "$2" Y.TXT >/dev/null 2>&1)
    wait
    listing=$(cd "$work" && wine "$exe" --list "$1" 2>/dev/null | tr -d '\r')
    if ! grep -q X.TXT <<<"$listing" || ! grep -q Y.TXT <<<"$listing"; then
      lost=$((lost + 1))
      echo "'$2', pair $pair: $listing"
    fi
  done
}

# Two --add runs on one group file at the same time: the lock file makes them take
# turns, so both members land, and the lock file goes with the run.
new_work concurrent
lost=0
add_pairs g.dat g.dat 10
check "concurrent --add runs: both changes land ($lost of 10 pairs lost one)" test "$lost" -eq 0
check "no lock or temporary file is left" test -z "$(ls -A "$work" | grep tavornik)"

# A change waits a little for a reader that holds the group file open (another run
# reading it, a scanner): a reader that lets go within three seconds makes no
# change fail.
new_work reader
group A.TXT a >"$work/g.dat"
printf x >"$work/X.TXT"
rm -f "$work/READY"
(cd "$work" && wine "$hold_open" g.dat 1 >/dev/null 2>&1) &
for _ in $(seq 100); do [ -e "$work/READY" ] && break; sleep 0.1; done
expect "--add while a reader holds the group file for a second" 0 $'Adding X.TXT...\r\n' -- \
  --add g.dat X.TXT
wait
check "the change landed after the reader" \
  grep -q X.TXT <<<"$(cd "$work" && wine "$exe" --list g.dat 2>/dev/null)"

# Runs that name one group file differently (a trailing dot, a trailing blank,
# its 8.3 alias, another letter case) take turns under its one lock.
new_work aliases
group A.TXT a >"$work/groupfile.dat"
long_alias=$(basename "$(winepath -s "$work/groupfile.dat" 2>/dev/null)")
check "the group file has an 8.3 alias ($long_alias)" test -n "$long_alias" -a "$long_alias" != groupfile.dat
lost=0
for other in "groupfile.dat." "groupfile.dat " "$long_alias" GROUPFILE.DAT; do
  add_pairs groupfile.dat "$other" 5
done
check "runs naming one group file differently take turns ($lost of 20 pairs lost one)" \
  test "$lost" -eq 0
check "no lock or temporary file is left by them" test -z "$(ls -A "$work" | grep tavornik)"

# The lock file is a plain file this run made or took over: a link planted under
# its name is never followed, so the file it leads to is neither written nor
# removed; a link, a folder or a read-only file there is named at once as being in
# the way, and nothing changes.
for planted in link folder-link folder read-only; do
  new_work "lock-$planted"
  group A.TXT a >"$work/g.dat"
  cp "$work/g.dat" "$scratch/g.before"
  printf x >"$work/X.TXT"
  printf victim >"$scratch/victim-file-$planted"
  mkdir -p "$scratch/victim-dir-$planted"
  case $planted in
    link) ln -s "$scratch/victim-file-$planted" "$work/.g.dat.tavornik-lock" ;;
    folder-link) ln -s "$scratch/victim-dir-$planted" "$work/.g.dat.tavornik-lock" ;;
    folder) mkdir "$work/.g.dat.tavornik-lock" ;;
    read-only) printf '' >"$work/.g.dat.tavornik-lock" && chmod 0444 "$work/.g.dat.tavornik-lock" ;;
  esac
  for verb in --add --delete --create; do
    started=$(date +%s)
    if [ "$verb" = --delete ]; then target=A.TXT; else target=X.TXT; fi
    (cd "$work" && timeout 50 wine "$exe" "$verb" g.dat "$target" >"$scratch/out" 2>/dev/null)
    code=$?
    check "$planted under the lock's name, $verb: said at once ($(($(date +%s) - started)) s), status $code" \
      grep -q "tavornik-lock is in the way of the lock of a change: no run made it" "$scratch/out"
    check "$planted under the lock's name, $verb: the group file is unchanged" \
      cmp -s "$work/g.dat" "$scratch/g.before"
  done
  check "$planted under the lock's name: what a link leads to is untouched" \
    test "$(cat "$scratch/victim-file-$planted")" = victim -a -d "$scratch/victim-dir-$planted"
  check "$planted under the lock's name: it is left as it was" \
    test -e "$work/.g.dat.tavornik-lock" -o -L "$work/.g.dat.tavornik-lock"
done

# A list file that names a device (a serial port, the console) is refused, as a
# group file that names one is: reading it might never end.
new_work device-list
group A.TXT a >"$work/g.dat"
expect "a list file naming a device is refused" 1 \
  $'Error: CON could not be opened\r\nError: COM1 could not be opened\r\nNo files found in group file with those names\r\n' -- \
  --list g.dat @COM1 @CON

# A write that fails part-way (a file-size limit; SIGXFSZ ignored, as the tool
# itself does on Linux, so that wine sees the write fail): the old file keeps its
# bytes, the complete member before it is in place, no temporary file is left.
new_work write-error
printf 'old big' >"$work/BIG.BIN"
python3 - "$work/g.dat" <<'PY'
import struct, sys
members = [(b"A.TXT", b"a" * 1000), (b"BIG.BIN", bytes(range(256)) * 1200)]
out = b"Tarnquavelix" + struct.pack("<I", len(members))
out += b"".join(name.ljust(12, b"\0") + struct.pack("<I", len(data)) for name, data in members)
open(sys.argv[1], "wb").write(out + b"".join(data for _, data in members))
PY
actual=$(cd "$work" && trap '' XFSZ && ulimit -f 100 && wine "$exe" g.dat '*.*' 2>/dev/null; echo "status $?")
check "a write error is reported, exit 1" test "$actual" = \
  "$(printf 'Extracting A.TXT...\r\nExtracting BIG.BIN...\r\nWrite error (drive full?)\r\nstatus 1')"
check "the old file keeps its bytes after a write error" test "$(cat "$work/BIG.BIN")" = "old big"
check "the member before the failure is complete" test "$(wc -c <"$work/A.TXT")" -eq 1000
check "no temporary file is left after a write error" test -z "$(ls -A "$work" | grep tavornik)"

# Killed by SIGTERM while a big member is written (wine then ends tavornik.exe
# without its handler): the system deletes the temporary file, marked
# delete-on-close, and the old file keeps its bytes.
new_work killed
printf 'old big' >"$work/BIG.BIN"
python3 - "$work/g.dat" <<'PY'
import struct, sys
data = b"x" * (400 << 20)
header = b"Tarnquavelix" + struct.pack("<I", 1) + b"BIG.BIN".ljust(12, b"\0") + struct.pack("<I", len(data))
with open(sys.argv[1], "wb") as out:
    out.write(header)
    out.write(data)
PY
(cd "$work" && exec wine "$exe" g.dat '*.*' >/dev/null 2>&1) &
for _ in $(seq 1000); do ls -A "$work" | grep -q 'tavornik-' && break; sleep 0.01; done
check "the member is being written under a temporary name" test -n "$(ls -A "$work" | grep 'tavornik-')"
pkill -TERM -f "$exe g.dat" || true
wait
wineserver -w
check "a killed run leaves no temporary file" test -z "$(ls -A "$work" | grep tavornik)"
check "a killed run leaves the old file" test "$(cat "$work/BIG.BIN")" = "old big"
rm "$work/g.dat"

# Temporary names never collide: files that another run left under every name this
# process could have chosen first (wine's process ids are small multiples of 4) are
# passed over and left alone.
new_work collisions
group NEW.TXT new >"$work/g.dat"
for pid in $(seq 0 4 4096); do printf 'left' >"$work/.NEW.TXT.tavornik-$pid-0"; done
expect "a member beside leftover temporary files" 0 $'Extracting NEW.TXT...\r\n' -- g.dat '*.*'
check "the member is in place" test "$(cat "$work/NEW.TXT")" = new
check "the leftover files are untouched" test "$(ls -A "$work" | grep -c 'tavornik-')" -eq 1025

# One name, one file: names above ASCII, typed (UTF-8 here, which wine hands on as
# UTF-16) and held by a group file (code page 437). The same table runs on Linux
# (text_names_test.cc), with the same output but for the line ends.
new_work names
printf 'a' >"$work/a.txt"
printf 'unrelated' >"$work/Omega.dat"
expect "a group file named with an omega beside one named with an O" 0 $'Adding a.txt...\r\n' -- \
  --create Ωmega.dat a.txt
check "Omega.dat is untouched" test "$(cat "$work/Omega.dat")" = unrelated
check "Ωmega.dat is made" cmp -s "$work/Ωmega.dat" <(group a.txt a)
expect "a fullwidth solidus is part of the name" 0 $'Adding a.txt...\r\n' -- --create '..／fw.dat' a.txt
check "the fullwidth-solidus name is made in the folder" test -f "$work/..／fw.dat"
check "nothing is written outside the folder" test -z "$(ls "$scratch" | grep fw)"
printf 'secret' >"$work/secret.txt"
printf 'fullwidth' >"$work/ｓｅｃｒｅｔ.txt"
expect "fullwidth letters are no member name" 1 $'Error: ｓｅｃｒｅｔ.txt is not a DOS 8.3 name\r\n' -- \
  --create o.dat ｓｅｃｒｅｔ.txt
check "no group file from fullwidth letters" test ! -e "$work/o.dat"
expect "a group file named in Chinese" 0 $'Adding a.txt...\r\n' -- --create 中文.dat a.txt
check "中文.dat is made" test -f "$work/中文.dat"
group $'\x82TUDE.TXT' etude OTHER.TXT o >"$work/g.dat"
printf '*.*' >"$work/list.lst"
expect "a list file named with a fullwidth letter is that file" 1 \
  $'Error: ｌist.lst could not be opened\r\nNo files found in group file with those names\r\n' -- \
  g.dat @ｌist.lst
expect "é takes one position: é*.txt" 0 $'Extracting éTUDE.TXT...\r\n' -- g.dat 'é*.txt'
expect "é takes one position: ?TUDE.TXT" 0 $'Extracting éTUDE.TXT...\r\n' -- g.dat '?TUDE.TXT'
check "éTUDE.TXT holds the member" test "$(cat "$work/éTUDE.TXT")" = etude
expect "a selection code page 437 lacks matches nothing" 1 \
  $'No files found in group file with those names\r\n' -- g.dat '中*.*'
group $'\x82TUDE.TXT' etude $'\x90T\x82.TXT' ete OTHER.TXT o >"$work/g.dat"
printf 'éTUDE.TXT\n' >"$work/utf8.lst"
printf '\x90T\x82.TXT\r\n' >"$work/dos.lst"
expect "a list file in UTF-8 and one in code page 437" 0 \
  $'Extracting éTUDE.TXT...\r\nExtracting ÉTé.TXT...\r\n' -- g.dat @utf8.lst @dos.lst
new_work roundtrip
printf 'accent' >"$work/é.txt"
expect "é.txt made into a member" 0 $'Adding é.txt...\r\n' -- --create rt.dat é.txt
check "é is stored as code page 437" cmp -s "$work/rt.dat" <(group $'\x82.txt' accent)
expect "é.txt listed" 0 $'      Size  Name\r\n         6  é.txt\r\n         6  1 member\r\n' -- \
  --list rt.dat
rm "$work/é.txt"
expect "é.txt extracted" 0 $'Extracting é.txt...\r\n' -- rt.dat '*.*'
rm "$work/é.txt"
expect "é.txt selected by the name printed" 0 $'Extracting é.txt...\r\n' -- rt.dat é.txt
check "é.txt holds the member" test "$(cat "$work/é.txt")" = accent

# The options: a target folder, standard output, keeping files, quiet runs.
new_work options
bytes=$'\x01\r\n\x1a\xff\n\r-end'
group A.TXT abc BIN.DAT "$bytes" 'CON.TXT' device >"$work/g.dat"
mkdir "$work/out"
expect "--directory puts the members in the folder; refusals hold there" 1 \
  $'Extracting A.TXT...\r\nExtracting BIN.DAT...\r\nError: Could not write to CON.TXT\r\n' -- \
  --directory out g.dat '*.*'
check "the folder holds the members" test "$(ls "$work/out" | tr '\n' ' ')" = "A.TXT BIN.DAT "
check "BIN.DAT holds its bytes" cmp -s "$work/out/BIN.DAT" <(printf '%s' "$bytes")
expect "--directory= into a folder whose parent does not exist" 1 \
  $'Error: folder nowhere\\sub could not be opened\r\n' -- --directory='nowhere\sub' g.dat '*.*'
expect "--directory= into a folder that does not exist makes it" 1 \
  $'Making folder made\r\nExtracting A.TXT...\r\nExtracting BIN.DAT...\r\nError: Could not write to CON.TXT\r\n' -- \
  --directory=made g.dat '*.*'
check "the folder made holds the members" test "$(ls "$work/made" | tr '\n' ' ')" = "A.TXT BIN.DAT "
expect "--to-stdout: the bytes as they are, no CR LF translation" 0 "abc${bytes}device" -- \
  --to-stdout g.dat '*.*'
check "--to-stdout makes no file" test "$(ls "$work" | tr '\n' ' ')" = "g.dat made out "
printf 'mine' >"$work/out/A.TXT"
expect "--keep keeps an existing file" 1 \
  $'Keeping A.TXT: a file of that name exists\r\nKeeping BIN.DAT: a file of that name exists\r\nError: Could not write to CON.TXT\r\n' -- \
  --keep --quiet --directory out g.dat '*.*'
check "the kept file is untouched" test "$(cat "$work/out/A.TXT")" = mine
usage=$'TAVORNIK [grouped file][@file or filespec...]           by Ostrevin\r\n'
usage+=$'   This program extracts files from a previously grouped group file.\r\n'
usage+=$'   You can extract files using the ? and * wildcards.\r\n'
usage+=$'   Ex: tavornik plorn.dat glyfs000.pic vestrome.lvl hueboks.dat\r\n'
usage+=$'      (plorn.dat is the group file, the rest are the files to extract)\r\n'
expect "an unknown option" 2 \
  $'tavornik: unknown option \'--lis\'; did you mean \'--list\'?\r\n'"$usage"$'Try \'tavornik --help\' for more information.\r\n' \
  -- --lis g.dat

# Changing a group file in place.
new_work edit
group A.TXT aaa MAP.DAT 'old map' Z.BIN zz >"$work/g.dat"
printf 'new map!' >"$work/map.dat"
printf 'new' >"$work/NEW.TXT"
expect "--add replaces a member of the name at its place and appends the rest" 0 \
  $'Replacing map.dat...\r\nAdding NEW.TXT...\r\n' -- --add g.dat map.dat NEW.TXT
check "--add made the group file" cmp -s "$work/g.dat" \
  <(group A.TXT aaa map.dat 'new map!' Z.BIN zz NEW.TXT new)
expect "--delete removes the selected members" 0 $'Deleting A.TXT...\r\nDeleting NEW.TXT...\r\n' -- \
  --delete g.dat '*.txt'
check "--delete made the group file" cmp -s "$work/g.dat" <(group map.dat 'new map!' Z.BIN zz)
expect "--delete that selects nothing" 1 $'No files found in group file with those names\r\n' -- \
  --delete g.dat 'NONE.*'

# Creating: the sample again from its members, byte for byte.
new_work create
cp -r "$source/examples/members" "$source/examples/plorn.lst" "$work/"
expect "create the sample" 0 $'Adding readme.txt...\r\nAdding glyfs000.pic...\r\nAdding vestrome.lvl...\r\nAdding hueboks.dat...\r\n' -- \
  --create plorn.dat @plorn.lst
check "the created sample is byte-identical" cmp -s "$work/plorn.dat" "$source/examples/plorn.dat"
rm "$work/plorn.dat"
expect "create from Windows paths" 0 $'Adding readme.txt...\r\nAdding hueboks.dat...\r\n' -- \
  --create two.dat 'members\readme.txt' "$(winepath -w "$work/members/hueboks.dat")"

# The cmd and PowerShell examples of the README and of the zip's README.txt, as written, each in a fresh copy of
# examples/, with the arguments as each shell hands them over: cmd splits at
# spaces and expands nothing; PowerShell also removes single quotes.
while IFS=$'\t' read -r shell example; do
  rm -rf "$scratch/examples" && cp -r "$source/examples" "$scratch/examples"
  set -f
  if [ "$shell" = bat ]; then
    read -r -a arguments <<<"${example#*tavornik.exe }"
  else
    eval "arguments=(${example#*tavornik.exe })"
  fi
  set +f
  output=$(cd "$scratch/examples" && wine "$exe" "${arguments[@]}" 2>&1)
  status=$?
  check "README example: $example (status $status)" test "$status" -eq 0 || echo "$output"
done < <(
  awk '/^```(bat|powershell)$/{shell=substr($0, 4); next} /^```/{shell=""}
    shell {print shell "\t" $0}' "$source/README.md")

# Every command of the zip's README.txt and of its manual tavornik.txt, as written,
# each in a freshly unpacked zip, in its examples folder (tavornik.exe one folder
# up): cmd hands every word over as it is, PowerShell removes single quotes.
check "the zip holds the examples, the manual and the README" \
  python3 -c 'import sys, zipfile; names = zipfile.ZipFile(sys.argv[1]).namelist(); sys.exit(not all(any(n.endswith(x) for n in names) for x in ("/tavornik.exe", "/README.txt", "/tavornik.txt", "/examples/plorn.dat", "/examples/members/readme.txt")))' "$zip"
# The browser page, byte for byte, where it has been built (./test --windows
# builds it first).
if [ -f "$page" ]; then
  rm -rf "$scratch/unpacked" && python3 -m zipfile -e "$zip" "$scratch/unpacked"
  check "the zip holds the browser page" cmp "$page" "$scratch"/unpacked/tavornik-*-windows/tavornik.html
fi
zip_commands=0
while IFS= read -r example; do
  rm -rf "$scratch/unpacked" && python3 -m zipfile -e "$zip" "$scratch/unpacked"
  unpacked=$(ls -d "$scratch"/unpacked/tavornik-*-windows)
  set -f
  if [[ $example == *"'"* ]]; then
    eval "arguments=(${example#*tavornik.exe })"
  else
    read -r -a arguments <<<"${example#*tavornik.exe }"
  fi
  set +f
  output=$(cd "$unpacked/examples" && wine ../tavornik.exe "${arguments[@]}" 2>&1)
  status=$?
  zip_commands=$((zip_commands + 1))
  check "zip example: $example (status $status)" test "$status" -eq 0 || echo "$output"
done < <(sed -n -e 's/\r$//' -e 's/^  \(\.\.\\tavornik\.exe .*\)/\1/p' \
  "$source/packaging/README-windows.txt" "$source/packaging/tavornik-windows.txt")
check "the README.txt and manual commands were found ($zip_commands)" test "$zip_commands" -ge 15

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
