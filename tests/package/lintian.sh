#!/usr/bin/env bash
# lintian finds no error in the package; its warnings are printed. The
# spellings kept on purpose are overridden, each override still needed.
# usage: lintian.sh DEB_DIR
set -euo pipefail
debs=("$1"/bnthvxdl_*.deb)
out="$(lintian --fail-on error --info --show-overrides "${debs[@]}" 2>&1)" || { echo "$out"; exit 1; }
echo "$out"
if grep -q "spelling-error-in-binary\|unused-override\|mismatched-override" <<<"$(grep -v '^O: ' <<<"$out")"; then
  echo "a spelling is not overridden, or an override is not used (data/lintian-overrides)" >&2
  exit 1
fi
