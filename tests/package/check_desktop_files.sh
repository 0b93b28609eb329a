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

# Each screenshot's stated size is the size of the picture in the tree.
status=0
while read -r width height url; do
  png="$data/../docs/screenshots/$(basename "$url")"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  size="$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')"
  if [ "$size" != "$width $height" ]; then
    echo "the metainfo says $url is ${width}x$height, the picture is ${size/ /x}" >&2
    status=1
  fi
done < <(sed -n 's:.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\(.*\)</image>.*:\1 \2 \3:p' "${metainfo[0]}")
# The device it is for, and where to report a problem.
for needed in '<modalias>usb:v[0-9A-F]\{4\}p[0-9A-F]\{4\}d\*</modalias>' '<url type="bugtracker">'; do
  if ! grep -q "$needed" "${metainfo[0]}"; then
    echo "the metainfo lacks $needed" >&2
    status=1
  fi
done
exit $status
