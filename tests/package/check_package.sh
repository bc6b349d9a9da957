#!/usr/bin/env bash
# The Debian package carries the right control fields, the tool, the compressed
# manual page, a copyright file and the browser page (when PAGE has been built),
# and lintian finds no error in it; unpacked into a scratch root, the packaged
# tool extracts the sample.
#   check_package.sh BUILD_DIR SOURCE_DIR VERSION PAGE
set -euo pipefail
build="$1"
source="$2"
version="$3"
page="$4"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >/dev/null
deb=$(ls "$scratch"/package/tavornik_*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = tavornik ]
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ]
[ "$(dpkg-deb -f "$deb" Section)" = utils ]
[[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]]
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ]

dpkg-deb -x "$deb" "$scratch/root"
test -f "$scratch/root/usr/share/man/man1/tavornik.1.gz"
gzip -t "$scratch/root/usr/share/man/man1/tavornik.1.gz"
test -f "$scratch/root/usr/share/doc/tavornik/copyright"
test -f "$scratch/root/usr/share/bash-completion/completions/tavornik"
test -f "$scratch/root/usr/share/doc/tavornik/examples/plorn.dat"
test -f "$scratch/root/usr/share/doc/tavornik/examples/members/readme.txt"
if [ -f "$page" ]; then
  cmp "$page" "$scratch/root/usr/share/tavornik/tavornik.html"
else
  echo "no browser page built (scripts/web): the package is checked without it" >&2
fi
# Each field is read whole first: grep -q would stop reading early, and with
# pipefail the writer's SIGPIPE would fail the test now and then.
suggests=$(dpkg-deb -f "$deb" Suggests)
description=$(dpkg-deb -f "$deb" Description)
[[ $suggests == *bash-completion* && $suggests == *man-db* ]]
[[ $description == *--directory* && $description == *--add* && $description == *--delete* ]]
[[ $description != *"never writes outside the current directory"* ]]
# lintian's errors (E:) fail the test; its warnings are shown. Without lintian the
# other checks still run, and the test then counts as skipped (77), with the reason.
lintian=yes
if command -v lintian >/dev/null; then
  # lintian leaves files in TMPDIR: keep them in the scratch folder, removed below.
  findings=$(TMPDIR="$scratch" lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v "running with root privileges" || true)
  [ -z "$findings" ] || echo "$findings"
  if grep -q '^E:' <<<"$findings"; then exit 1; fi
else
  lintian=no
fi
mkdir "$scratch/out"
cd "$scratch/out"
output=$("$scratch/root/usr/bin/tavornik" "$source/examples/plorn.dat" '*.*')
expected=$'Extracting readme.txt...\nExtracting glyfs000.pic...\nExtracting vestrome.lvl...\nExtracting hueboks.dat...'
[ "$output" = "$expected" ]
echo "package $(basename "$deb") extracts the sample"
if [ "$lintian" = no ]; then
  echo "skipped: lintian is not installed (apt-get install lintian); every other check passed" >&2
  exit 77
fi
