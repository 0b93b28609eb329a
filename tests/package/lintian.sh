#!/usr/bin/env bash
# lintian finds no error in the package; its warnings are printed.
# usage: lintian.sh DEB_DIR
set -euo pipefail
debs=("$1"/bnthvxdl_*.deb)
exec lintian --fail-on error "${debs[@]}"
