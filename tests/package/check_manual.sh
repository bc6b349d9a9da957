#!/usr/bin/env bash
# The manual page renders without a single groff warning.
#   check_manual.sh MANPAGE
set -euo pipefail
warnings=$(groff -t -ww -man -Tascii "$1" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
for section in SYNOPSIS OPTIONS LISTING CREATING "THE GROUP FILE FORMAT" 'EXIT STATUS' EXAMPLES; do
  grep -q "^\.SH $section" "$1"
done
echo "manual page renders cleanly"
