#!/usr/bin/env bash
# `cmake --install` into a scratch DESTDIR with a user prefix, then the
# `uninstall` target: every file goes again, with the program's own folders,
# and nothing lands outside the prefix. The tree's install manifest (from
# the user's own install) is kept as it was.
# usage: check_uninstall.sh BUILD_DIR
set -euo pipefail
build="$1"
stage="$(mktemp -d)"
manifest="$build/install_manifest.txt"
saved=""
if [ -f "$manifest" ]; then
  saved="$stage.manifest"
  cp "$manifest" "$saved"
fi
restore() {
  if [ -n "$saved" ]; then mv "$saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$stage"
}
trap restore EXIT

prefix=/opt/bnthvxdl-test
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
installed="$(cd "$stage" && find . -type f | sort)"
outside="$(grep -v "^\./${prefix#/}/" <<<"$installed" || true)"
if [ -n "$outside" ]; then
  echo "cmake --install --prefix $prefix wrote outside the prefix:" >&2
  echo "$outside" >&2
  exit 1
fi
for path in bin/bnthvxdl-cli share/man/man1/bnthvxdl-cli.1.gz lib/udev/rules.d/70-bnthvxdl.rules; do
  grep -qx "\./${prefix#/}/$path" <<<"$installed" || { echo "cmake --install did not write $prefix/$path" >&2; exit 1; }
done

DESTDIR="$stage" cmake --build "$build" --target uninstall >/dev/null
left="$(cd "$stage" && find . -type f)"
if [ -n "$left" ] || [ -d "$stage$prefix/share/doc/bnthvxdl" ]; then
  echo "uninstall left behind:" >&2
  (cd "$stage" && find . -type f -o -type d -name bnthvxdl) >&2
  exit 1
fi
