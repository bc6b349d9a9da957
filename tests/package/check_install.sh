#!/usr/bin/env bash
# cmake --install puts the tool and its manual page in the GNU places, under
# CMAKE_INSTALL_PREFIX and DESTDIR, and the installed tool works.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

DESTDIR="$scratch/root" cmake --install "$build" --prefix /opt/tvk >/dev/null
test -x "$scratch/root/opt/tvk/bin/tavornik"
test -f "$scratch/root/opt/tvk/share/man/man1/tavornik.1.gz"
test -f "$scratch/root/opt/tvk/share/bash-completion/completions/tavornik"

mkdir "$scratch/out"
cd "$scratch/out"
output=$("$scratch/root/opt/tvk/bin/tavornik" "$source/examples/plorn.dat" '*.lvl')
[ "$output" = "Extracting vestrome.lvl..." ]
echo "installed under DESTDIR and prefix"
