#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo pass the validators software
# centres and desktops use, and the metainfo names the desktop entry shipped.
# usage: check_desktop_files.sh DATA_DIR
set -euo pipefail
data="$1"
desktop="$data/bnthvxdl.desktop"
metainfo=("$data"/*.metainfo.xml)

desktop-file-validate "$desktop"
appstreamcli validate --no-net "${metainfo[@]}"

launchable="$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "${metainfo[0]}")"
if [ "$launchable" != "$(basename "$desktop")" ]; then
  echo "the metainfo launches \"$launchable\", the desktop entry is $(basename "$desktop")" >&2
  exit 1
fi
id="$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "${metainfo[0]}")"
if [ "$(basename "${metainfo[0]}")" != "$id.metainfo.xml" ]; then
  echo "the metainfo file ${metainfo[0]} is not named after its id $id" >&2
  exit 1
fi
