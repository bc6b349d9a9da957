#!/usr/bin/env bash
# tavornik on a real FUSE file system that has no unnamed files, no hard links, no
# rename flags and no permission bits (FAT through fusefat): extraction over old
# files and into free names, --create, --add and --delete all work, and leave no
# temporary file. Needs root, /dev/fuse, fusefat and mkfs.fat; exits 77 (skipped),
# saying why, where any is missing.
#   check_fuse.sh TAVORNIK_BINARY SOURCE_DIR
set -uo pipefail
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
source_dir="$2"
skip() {
  echo "skipped: $1"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "mounting a FUSE file system here needs root"
[ -c /dev/fuse ] || skip "/dev/fuse is missing"
command -v fusefat >/dev/null || skip "fusefat is not installed"
command -v mkfs.fat >/dev/null || skip "mkfs.fat (dosfstools) is not installed"
scratch=$(mktemp -d)
mount="$scratch/mnt"
trap 'fusermount -u "$mount" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir "$mount"
dd if=/dev/zero of="$scratch/fat.img" bs=1M count=16 2>/dev/null
mkfs.fat "$scratch/fat.img" >/dev/null || skip "mkfs.fat failed"
fusefat -o rw+ "$scratch/fat.img" "$mount" >/dev/null 2>&1 || skip "fusefat cannot mount here"
failures=0
fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}
cd "$mount" || exit 1
cp "$source_dir/examples/plorn.dat" plorn.dat
printf 'old' >readme.txt

out=$("$binary" plorn.dat '*.*') || fail "extraction exited $?: $out"
cmp -s readme.txt "$source_dir/examples/members/readme.txt" || fail "readme.txt was not replaced"
cmp -s vestrome.lvl "$source_dir/examples/members/vestrome.lvl" || fail "vestrome.lvl is wrong"

out=$("$binary" --add plorn.dat "$source_dir/examples/more.lst") || fail "--add exited $?: $out"
out=$("$binary" --delete plorn.dat hueboks.dat) || fail "--delete exited $?: $out"
out=$("$binary" --create new.dat readme.txt vestrome.lvl) || fail "--create exited $?: $out"
expected=$'      Size  Name\n        43  readme.txt\n       256  glyfs000.pic\n        55  vestrome.lvl\n        41  more.lst\n       395  4 members'
[ "$("$binary" --list plorn.dat)" = "$expected" ] || fail "--add and --delete: $("$binary" --list plorn.dat)"
expected=$'      Size  Name\n        43  readme.txt\n        55  vestrome.lvl\n        98  2 members'
[ "$("$binary" --list new.dat)" = "$expected" ] || fail "--create: $("$binary" --list new.dat)"
leftovers=$(ls -A | grep tavornik)
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"
cd /
[ "$failures" -eq 0 ] && echo "tavornik works on FAT through FUSE"
