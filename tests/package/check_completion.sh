#!/usr/bin/env bash
# The CLI's bash completion offers every option its --help lists, and
# completes options and their values in a real bash with bash-completion.
# usage: check_completion.sh CLI COMPLETION_FILE
set -euo pipefail
cli="$1"
completion="$2"
status=0
for option in $("$cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  if ! grep -q -E -e "$option([^a-z-]|$)" "$completion"; then
    echo "$completion does not offer $option, which $(basename "$cli") --help lists" >&2
    status=1
  fi
done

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
