#!/usr/bin/env bash
# Makes the zip for Windows users: tavornik.exe, README.txt, the manual for
# Windows (tavornik.txt), the browser page (tavornik.html, when PAGE has been
# built) and the examples folder that both use, text files with Windows line ends.
#   make-windows-zip.sh TAVORNIK_EXE SOURCE_DIR OUTPUT_DIR VERSION [PAGE]
# writes OUTPUT_DIR/tavornik-VERSION-windows.zip (and the folder it holds).
set -euo pipefail
exe="$1"
source="$2"
output="$3"
version="$4"
page="${5:-}"
name="tavornik-$version-windows"
staging="$output/$name"
rm -rf "$staging" "$staging.zip"
mkdir -p "$staging"
x86_64-w64-mingw32-strip -o "$staging/tavornik.exe" "$exe"
sed 's/$/\r/' "$source/packaging/README-windows.txt" >"$staging/README.txt"
sed 's/$/\r/' "$source/packaging/tavornik-windows.txt" >"$staging/tavornik.txt"
cp -r "$source/examples" "$staging/examples"
# The compressed sample is for zcat, which Windows lacks.
rm -f "$staging/examples/plorn.dat.gz"
if [ -f "$page" ]; then
  cp "$page" "$staging/tavornik.html"
fi
# The list files are text: Windows line ends there too. The group files and the
# members are kept byte for byte.
for list in "$staging"/examples/*.lst; do
  sed -i 's/$/\r/' "$list"
done
(cd "$output" && zip -q -r "$name.zip" "$name")
