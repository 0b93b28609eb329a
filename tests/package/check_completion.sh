#!/usr/bin/env bash
# Each program's bash completion offers every option its --help lists, and
# the CLI's completes options and their values in a real bash with
# bash-completion.
# usage: check_completion.sh COMPLETION_DIR PROGRAM...
set -euo pipefail
dir="$1"
shift
status=0
for program in "$@"; do
  file="$dir/$(basename "$program")"
  if [ ! -f "$file" ]; then
    echo "no completion for $(basename "$program") in $dir" >&2
    status=1
    continue
  fi
  for option in $("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    if ! grep -q -E -e "$option([^a-z-]|$)" "$file"; then
      echo "$file does not offer $option, which $(basename "$program") --help lists" >&2
      status=1
    fi
  done
done
completion="$dir/bnthvxdl-cli"

# Completes the last word of the given command line; prints the candidates.
complete_line() {
  bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$0"
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    _bnthvxdl_cli bnthvxdl-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@"
}
expect() {
  local want="$1"; shift
  local got
  got="$(complete_line "$@" | sort | tr '\n' ' ' | sed 's/ $//')"
  if [ "$got" != "$want" ]; then
    echo "completing \"$*\": got \"$got\", want \"$want\"" >&2
    status=1
  fi
}
expect "--download-log --download-voice --downloads" bnthvxdl-cli --simulate --down
expect "0 1 2 3 4 5" bnthvxdl-cli --range ""
expect "all new" bnthvxdl-cli --download-voice ""
expect "" bnthvxdl-cli --timeout ""
exit $status
