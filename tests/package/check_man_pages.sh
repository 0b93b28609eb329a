#!/usr/bin/env bash
# Every manual page renders without a warning, is headed with this version,
# and names every option its program's --help lists.
# usage: check_man_pages.sh MAN_DIR VERSION PROGRAM...
set -euo pipefail
man_dir="$1"
version="$2"
shift 2
status=0
for program in "$@"; do
  name="$(basename "$program")"
  page="$man_dir/$name.1"
  warnings="$( { groff -man -ww -z "$page"; MANWIDTH=80 man --warnings -l "$page" >/dev/null; } 2>&1 )"
  if [ -n "$warnings" ]; then
    echo "$page renders with warnings:" >&2
    echo "$warnings" >&2
    status=1
  fi
  if ! grep -q "^\.TH .* \"Bnthvxdl $version\"" "$page"; then
    echo "$page is not headed with version $version: $(grep '^\.TH' "$page")" >&2
    status=1
  fi
  # The page's options with roff's \- turned back into plain hyphens.
  text="$(sed 's/\\-/-/g' "$page")"
  for option in $(QT_QPA_PLATFORM=offscreen "$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    if ! grep -q -E -e "$option([^a-z-]|$)" <<<"$text"; then
      echo "$page does not describe $option, which $name --help lists" >&2
      status=1
    fi
  done
done
exit $status
