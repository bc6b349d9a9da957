#!/usr/bin/env bash
# Completion in a real interactive bash, under tmux: Tab Tab after a group file
# whose member names are shell code runs none of it, and a name completed with Tab
# and run selects exactly that member. Exits 77 (skipped) without tmux.
#   check_completion_tmux.sh COMPLETION_FILE TAVORNIK_BINARY
set -uo pipefail
command -v tmux >/dev/null || {
  echo "tmux is missing: the interactive completion test is skipped"
  exit 77
}
completion="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
binary="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
scratch=$(mktemp -d)
socket="$scratch/tmux.socket"
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/work"
ln -s "$binary" "$scratch/bin/tavornik"
cd "$scratch/work" || exit 1
# Members: '$(touch P)' (4 bytes), '`touch Q`' (4 bytes), 'a b.txt' (5 bytes).
{
  printf 'Tarnquavelix\003\000\000\000'
  printf '$(touch P)\000\000\004\000\000\000'
  printf '`touch Q`\000\000\000\004\000\000\000'
  printf 'a b.txt\000\000\000\000\000\005\000\000\000'
  printf 'PPPPQQQQspace'
} >g.dat
failures=0

tmux -S "$socket" new-session -d -x 160 -y 40 \
  env -i HOME="$scratch" PATH="$scratch/bin:/usr/bin:/bin" TERM=xterm PS1='$ ' \
  bash --norc --noprofile -i
keys() { tmux -S "$socket" send-keys "$@"; }
# waits until the pane shows TEXT (at most 10 seconds)
wait_for() {
  local i
  for ((i = 0; i < 100; i++)); do
    [[ $(tmux -S "$socket" capture-pane -p) == *"$1"* ]] && return 0
    sleep 0.1
  done
  return 1
}
keys ". '$completion'; cd '$scratch/work'; echo ready" Enter
wait_for ready || {
  echo "FAIL: the interactive bash did not start"
  exit 1
}
keys "tavornik g.dat " Tab Tab
if ! wait_for '\$\(touch\ P\)'; then
  echo "FAIL: Tab Tab did not list the quoted member names"
  failures=$((failures + 1))
fi
sleep 0.5
if [ -e P ] || [ -e Q ]; then
  echo "FAIL: Tab Tab ran a member name as a command"
  failures=$((failures + 1))
fi
keys a Tab
wait_for 'tavornik g.dat a\ b.txt' || {
  echo "FAIL: Tab did not complete 'a' to the quoted name"
  failures=$((failures + 1))
}
keys Enter
# The run has ended once the shell answers the next command (its words are split
# by quotes, so that only the answer matches, not the echo of the typing).
keys "echo ran''-to-the-end" Enter
wait_for 'ran-to-the-end' || {
  echo "FAIL: the completed command line did not finish"
  failures=$((failures + 1))
}
if [[ $(tmux -S "$socket" capture-pane -p) != *'Extracting a b.txt...'* ]]; then
  echo "FAIL: the completed command line did not extract the member"
  failures=$((failures + 1))
fi
if [ "$(cat 'a b.txt' 2>/dev/null)" != space ]; then
  echo "FAIL: the completed name did not select exactly that member"
  failures=$((failures + 1))
fi
if [ -e P ] || [ -e Q ]; then
  echo "FAIL: a member name ran as a command"
  failures=$((failures + 1))
fi
# After --directory=DIR, and for a word holding ':' (bash splits words at '=' and
# ':'), the members are offered and the completed line selects the member.
mkdir out
{
  printf 'Tarnquavelix\002\000\000\000'
  printf 'x:y.txt\000\000\000\000\000\005\000\000\000'
  printf 'dir.txt\000\000\000\000\000\005\000\000\000'
  printf 'colondirin'
} >c.dat
keys "clear" Enter
keys "tavornik --directory=out c.dat d" Tab
wait_for 'tavornik --directory=out c.dat dir.txt' || {
  echo "FAIL: Tab after --directory=out did not complete the member"
  failures=$((failures + 1))
}
keys Enter
keys "echo ran''-directory" Enter
wait_for 'ran-directory' || true
if [ "$(cat out/dir.txt 2>/dev/null)" != dirin ]; then
  echo "FAIL: the line completed after --directory=out did not extract dir.txt into out"
  failures=$((failures + 1))
fi
keys "clear" Enter
keys "tavornik --list c.dat x:" Tab
wait_for 'tavornik --list c.dat x:y.txt' || {
  echo "FAIL: Tab after 'x:' did not complete the member"
  failures=$((failures + 1))
}
keys C-u

if [ "$failures" -ne 0 ]; then
  echo "The pane:"
  tmux -S "$socket" capture-pane -p
  exit 1
fi
echo "interactive completion treats member names as data"
