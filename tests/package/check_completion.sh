#!/usr/bin/env bash
# The bash completion file, loaded in bash, offers what it should in three places:
# the options, file names for the files --create stores, and a group file's own
# member names.
#   check_completion.sh COMPLETION_FILE TAVORNIK_BINARY SOURCE_DIR
set -uo pipefail
completion="$1"
binary="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
source_dir="$3"
# shellcheck source=/dev/null
. "$completion"
cd "$source_dir/examples"
failures=0

# offers EXPECTED WORD...: completes the last word of the command line WORD...
offers() {
  local expected="$1"
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _tavornik
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  if [ "$got" != "$expected" ]; then
    echo "FAIL: ${*}: offered '$got', expected '$expected'"
    failures=$((failures + 1))
  fi
}

offers "--delete --directory --directory= " "$binary" --d
offers "--keep " "$binary" --quiet --k
offers "members more.lst " "$binary" --create new.dat m
offers "glyfs000.pic " "$binary" plorn.dat gl
offers "readme.txt " "$binary" --delete plorn.dat r
offers "vestrome.lvl " "$binary" --list plorn.dat v
offers "hueboks.dat " "$binary" --to-stdout plorn.dat h
offers "@more.lst " "$binary" plorn.dat @mo
[ "$failures" -eq 0 ] && echo "completion offers what it should"
