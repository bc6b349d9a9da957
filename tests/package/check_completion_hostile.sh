#!/usr/bin/env bash
# A group file from anywhere must not run anything when its member names are
# completed. For each hostile name in the table, a group file holding it (and a
# plain member) is completed after the extraction, --list and --delete forms:
# no command may run and no file may appear, and every candidate, re-parsed by
# bash, must give back exactly the member's name as the listing shows it.
#   check_completion_hostile.sh COMPLETION_FILE TAVORNIK_BINARY
set -uo pipefail
completion="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
binary="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
# shellcheck source=/dev/null
. "$completion"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
failures=0

# Each row: the member name as bytes (printf format), then the name as the
# listing shows it (control bytes as '?').
hostile=(
  '$(sh<*.dat)' '$(sh<*.dat)'
  '$(touch P)' '$(touch P)'
  '`touch P`' '`touch P`'
  '${IFS}x;P' '${IFS}x;P'
  ';touch P' ';touch P'
  'a|touch P' 'a|touch P'
  '<(touch P)' '<(touch P)'
  'a b.txt' 'a b.txt'
  "it's.txt" "it's.txt"
  '"q".txt' '"q".txt'
  'a\\b$x' 'a\b$x'
  '*.*' '*.*'
  'a?b.c' 'a?b.c'
  '-rf *' '-rf *'
  'a\nb.txt' 'a?b.txt'
  'x\tx>P' 'x?x>P'
  '!!.txt' '!!.txt'
)

# Names that select more than their own member when typed (here '*.*' selects ok.txt
# too): never offered.
unselectable=('*.*')

# group_file NAME_FORMAT: writes g.dat with the member of that name, holding a
# shell script that makes the file P, and a plain member ok.txt.
group_file() {
  local name
  name=$(printf -- "$1")
  local script=$'\ntouch P\n'
  {
    printf 'Tarnquavelix\002\000\000\000'
    printf '%s' "$name"
    head -c $((12 - ${#name})) /dev/zero
    printf '\010\000\000\000'
    printf 'ok.txt'
    head -c 6 /dev/zero
    printf '\002\000\000\000'
    printf '%s' "$script" | head -c 8
    printf 'ok'
  } >g.dat
}

for ((row = 0; row < ${#hostile[@]}; row += 2)); do
  format=${hostile[row]}
  shown=${hostile[row + 1]}
  group_file "$format"
  for form in "" --list --delete; do
    for typed in "" "${shown:0:1}"; do
      words=("$binary")
      [ -n "$form" ] && words+=("$form")
      words+=(g.dat "$typed")
      COMP_WORDS=("${words[@]}")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      _tavornik 2>/dev/null
      found=
      for candidate in "${COMPREPLY[@]}"; do
        # What the command line gets: the candidate as bash parses it.
        eval "parsed=($candidate)"
        if [ "${#parsed[@]}" -ne 1 ]; then
          echo "FAIL: $shown ($form '$typed'): candidate [$candidate] is ${#parsed[@]} words"
          failures=$((failures + 1))
        elif [ "${parsed[0]}" = "$shown" ]; then
          found=1
        elif [ "${parsed[0]}" != ok.txt ]; then
          echo "FAIL: $shown ($form '$typed'): candidate [$candidate] is not a member"
          failures=$((failures + 1))
        fi
      done
      if [[ " ${unselectable[*]} " == *" $shown "* ]]; then
        if [ -n "$found" ]; then
          echo "FAIL: $shown ($form '$typed'): offered, though it selects more than itself"
          failures=$((failures + 1))
        fi
      elif [ -z "$found" ]; then
        echo "FAIL: $shown ($form '$typed'): not offered (got: ${COMPREPLY[*]})"
        failures=$((failures + 1))
      fi
      if [ -e P ]; then
        echo "FAIL: $shown ($form '$typed'): completing ran a command"
        failures=$((failures + 1))
        rm -f P
      fi
    done
  done
  leftovers=$(ls -A | grep -vx g.dat)
  if [ -n "$leftovers" ]; then
    echo "FAIL: $shown: completing left files: $leftovers"
    failures=$((failures + 1))
    find . -mindepth 1 ! -name g.dat -delete
  fi
done

# A candidate selects exactly the member it stands for. Members a<LF>b (listed as
# a?b), 'a b', a:b and aXb: the pattern a?b would select all four, so it is not
# offered; the other three are, and each selects itself alone. A member whose
# name begins with '@' would be read as a list file: not offered either.
{
  printf 'Tarnquavelix\005\000\000\000'
  for name in 'a\nb' 'a b' 'a:b' 'aXb' '@at'; do
    printf "$name"
    head -c $((12 - $(printf "$name" | wc -c))) /dev/zero
    printf '\001\000\000\000'
  done
  printf '12345'
} >four.dat
COMP_WORDS=("$binary" --delete four.dat "")
COMP_CWORD=3
_tavornik
offered=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
if [ "$offered" != 'a:b aXb a\ b ' ]; then
  echo "FAIL: after four members one pattern selects: offered '$offered', expected 'a:b aXb a\ b '"
  failures=$((failures + 1))
fi
for candidate in "${COMPREPLY[@]}"; do
  eval "parsed=($candidate)"
  selected=$("$binary" --list four.dat "${parsed[0]}" | wc -l)
  if [ "$selected" -ne 3 ]; then
    echo "FAIL: candidate [$candidate] selects $((selected - 2)) members"
    failures=$((failures + 1))
  fi
done

# A group file that is not a regular file is never read: a FIFO would block, and
# standard input is the user's terminal.
mkfifo fifo.dat
COMP_WORDS=("$binary" fifo.dat "")
COMP_CWORD=2
if ! timeout 5 bash -c '. "$1"; COMP_WORDS=("$2" fifo.dat ""); COMP_CWORD=2; _tavornik; true' \
  _ "$completion" "$binary"; then
  echo "FAIL: completing after a FIFO blocked"
  failures=$((failures + 1))
fi
for group in /dev/stdin /dev/tty /proc/self/fd/0; do
  COMP_WORDS=("$binary" "$group" "")
  COMP_CWORD=2
  if ! timeout 5 bash -c '. "$1"; COMP_WORDS=("$2" "$3" ""); COMP_CWORD=2; _tavornik; true' \
    _ "$completion" "$binary" "$group" <g.dat; then
    echo "FAIL: completing after $group blocked"
    failures=$((failures + 1))
  fi
  COMPREPLY=()
  _tavornik <g.dat
  if [ ${#COMPREPLY[@]} -ne 0 ]; then
    echo "FAIL: completing after $group read it: ${COMPREPLY[*]}"
    failures=$((failures + 1))
  fi
done

# The checkout's wrapper script builds on first use: completion runs the build
# beside it when there is one, and otherwise offers no members, never building.
mkdir -p checkout/build-release
printf '#!/bin/sh\ntouch "%s/BUILT"\n' "$scratch" >checkout/tavornik
chmod +x checkout/tavornik
group_file 'ok.lvl'
COMP_WORDS=(./checkout/tavornik g.dat o)
COMP_CWORD=2
_tavornik
if [ -e BUILT ] || [ ${#COMPREPLY[@]} -ne 0 ]; then
  echo "FAIL: completing after the wrapper with no build ran it or offered: ${COMPREPLY[*]}"
  failures=$((failures + 1))
fi
ln -s "$binary" checkout/build-release/tavornik
_tavornik
if [ -e BUILT ] || [ "${COMPREPLY[*]}" != "ok.lvl ok.txt" ]; then
  echo "FAIL: completing after the wrapper with a build: ${COMPREPLY[*]}"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "completion treats member names as data"
