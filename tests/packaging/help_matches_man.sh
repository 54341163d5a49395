#!/usr/bin/env bash
# Each program's --help and its man page name the same options, and the man page renders
# without warnings.
#   help_matches_man.sh PROGRAM MANPAGE
set -euo pipefail
program=$1
page=$2
name=$(basename "$page" .1)

# The options --help lists at the start of its lines ("  -h, --help   ...").
help=$("$program" --help)
from_help=$(printf '%s\n' "$help" | grep -E '^ +-' | grep -oE '^ +-[^ ]+(, -[^ ]+)?' | tr ',' '\n' |
  tr -d ' ' | sort -u)

# The options of the man page's OPTIONS section: the first line after each .TP.
from_man=$(awk '/^\.SH OPTIONS/{on=1; next} /^\.SH/{on=0} on && prev==".TP"{print} {prev=$0}' "$page" |
  sed 's/\\-/-/g' | grep -oE '(^| )-{1,2}[a-z][a-z-]*' | tr -d ' ' | sort -u)

status=0
if [ -z "$from_help" ]; then
  echo "$name: --help lists no option"
  status=1
fi
if [ "$from_help" != "$from_man" ]; then
  echo "$name: --help and the man page differ"
  diff <(printf '%s\n' "$from_help") <(printf '%s\n' "$from_man") | sed 's/^</  --help only:/; s/^>/  man only:  /' | grep only || true
  status=1
fi
# The usage line of --help names the program.
if ! printf '%s\n' "$help" | head -1 | grep -q "^usage: $name"; then
  echo "$name: --help does not start with its usage line"
  status=1
fi
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || true)
if [ -n "$warnings" ]; then
  echo "$name: the man page renders with warnings:"
  printf '%s\n' "$warnings"
  status=1
fi
[ "$status" -eq 0 ] && echo "$name: --help and the man page agree on: $(echo $from_help)"
exit "$status"
