#!/usr/bin/env bash
# Runs every example of the README and of the manual page, as written, in a fresh
# copy of examples/, with the built tavornik as `tavornik`:
# - in the README, each line of a ```sh block that runs tavornik (it begins with
#   `tavornik`, or with `zcat ... | tavornik`); a line written `$ COMMAND` must
#   print exactly the lines that follow it, up to the next `$ ` line or the end of
#   the block. Every example must exit with status 0.
# - the README's first command (`./tavornik examples/...`, from the checkout) with
#   the output the README shows for it;
# - in the manual page, each command of the EXAMPLES section.
#   check_examples.sh TAVORNIK_BINARY SOURCE_DIR
set -uo pipefail
binary="$1"
source="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin"
ln -s "$binary" "$scratch/bin/tavornik"
export PATH="$scratch/bin:$PATH"
failures=0
passes=0
readme_ran=0
manual_ran=0

# run_example FOLDER COMMAND EXPECTED HAS_EXPECTED: runs COMMAND in a fresh copy of
# examples/ (or, with FOLDER "checkout", of a checkout holding examples/).
run_example() {
  local folder="$1" command="$2" expected="$3" has_expected="$4"
  rm -rf "$scratch/checkout" && mkdir -p "$scratch/checkout"
  cp -r "$source/examples" "$scratch/checkout/"
  local dir="$scratch/checkout/examples"
  if [ "$folder" = checkout ]; then
    dir="$scratch/checkout"
    ln -s "$binary" "$dir/tavornik"
  fi
  local actual status
  actual=$(cd "$dir" && set -f && eval "$command" 2>&1)
  status=$?
  if [ "$status" -ne 0 ] || { [ "$has_expected" = yes ] && [ "$actual" != "$expected" ]; }; then
    echo "FAIL: $command (status $status)"
    echo "$actual" | head -20
    [ "$has_expected" = yes ] && { echo "expected:"; echo "$expected"; }
    failures=$((failures + 1))
  else
    passes=$((passes + 1))
  fi
}

# The README's sh blocks: one record per example, COMMAND, then its expected lines.
readme_examples() {
  python3 - "$source/README.md" <<'PY'
import re, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
runs_tool = re.compile(r"^(zcat [^|]*\| )?tavornik ")
examples, in_sh, current = [], False, None
for line in lines:
    if line.startswith("```"):
        in_sh = line == "```sh" and not in_sh
        current = None
        continue
    if not in_sh:
        continue
    if line.startswith("$ "):
        current = [line[2:], []]
        examples.append(current)
    elif current is not None:
        current[1].append(line)
    elif runs_tool.match(line):
        examples.append([re.sub(r"\s+#.*$", "", line), None])
for command, expected in examples:
    if not runs_tool.match(command):
        sys.exit("an example that does not run tavornik: " + command)
    print("\x1e" + command + "\x1f" + ("yes" if expected is not None else "no") + "\x1f"
          + "\n".join(expected or []), end="")
PY
}

while IFS=$'\x1f' read -r -d $'\x1e' command has_expected expected; do
  run_example examples "$command" "$expected" "$has_expected"
  readme_ran=$((readme_ran + 1))
done < <(readme_examples | tail -c +2; printf '\x1e')

# The first command of the README, from the checkout, and the output it shows.
first=$(grep -m1 '^\./tavornik examples/' "$source/README.md" | sed 's/ *#.*$//')
first_output=$(awk '/^The first prints/{found=1; next} found && /^```$/{n++; if (n==2) exit; next} found && n==1' \
  "$source/README.md")
if [ -z "$first" ] || [ -z "$first_output" ]; then
  echo "FAIL: the README's first command or its output was not found"
  failures=$((failures + 1))
else
  run_example checkout "$first" "$first_output" yes
fi

# The manual page's EXAMPLES: every bold line that runs tavornik.
while IFS= read -r command; do
  run_example examples "$command" "" no
  manual_ran=$((manual_ran + 1))
done < <(sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$source/man/tavornik.1.in" |
  sed -n 's/^\.B //p' | grep -E '^(zcat [^|]*\| )?tavornik ' |
  sed -e "s/\\\\(aq/'/g" -e 's/\\-/-/g' -e 's/\\e/\\/g')

echo "$passes passed, $failures failed"
# A parser that finds nothing must not pass.
[ "$readme_ran" -gt 0 ] && [ "$manual_ran" -gt 0 ] || { echo "FAIL: no examples found"; exit 1; }
[ "$failures" -eq 0 ]
