#!/usr/bin/env bash
# The package's postinst and postrm tell udev to apply its rules again only
# where udev runs on this very system, never fail the install, and do
# nothing in a chroot, in a container without udev, or for a dpkg --root
# install; and that they trigger the instrument's devices only. Runs each
# script in a private mount namespace whose /run says whether udev runs and
# whose /sys holds two USB devices, the instrument (VENDOR:PRODUCT) and
# another, with udevadm and ischroot replaced by recorders.
# usage: check_maintainer_scripts.sh DEBIAN_SCRIPT_DIR VENDOR PRODUCT
set -euo pipefail
scripts="$1"
vendor="$2"
product="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
if ! unshare --map-root-user --mount true 2>/dev/null; then
  echo "no private mount namespace here (unshare): maintainer scripts not checked"
  exit 77
fi
mkdir -p "$scratch/bin"
calls="$scratch/calls"
cat >"$scratch/bin/udevadm" <<FAKE
#!/bin/sh
echo "\$*" >>"$calls"
exit \${UDEVADM_STATUS:-0}
FAKE
cat >"$scratch/bin/ischroot" <<'FAKE'
#!/bin/sh
exit ${ISCHROOT_STATUS:-1}
FAKE
chmod +x "$scratch/bin/udevadm" "$scratch/bin/ischroot"

reload="control --reload-rules|trigger --action=add --parent-match=/sys/bus/usb/devices/1-2"
status=0
# script, argument, udev runs (yes/no), environment, expected udevadm calls
while IFS=';' read -r script argument udev environment expected; do
  rm -f "$calls"
  if ! env $environment PATH="$scratch/bin:$PATH" unshare --map-root-user --mount sh -c '
      udev="$1" script="$2" argument="$3" vendor="$4" product="$5"
      mount -t tmpfs none /run
      if [ "$udev" = yes ]; then mkdir -p /run/udev/control; fi
      mount -t tmpfs none /sys
      for d in "1-1 abcd 0001" "1-2 $vendor $product"; do
        set -- $d
        mkdir -p "/sys/bus/usb/devices/$1"
        echo "$2" >"/sys/bus/usb/devices/$1/idVendor"
        echo "$3" >"/sys/bus/usb/devices/$1/idProduct"
      done
      exec sh "$script" "$argument"' sh "$udev" "$scripts/$script" "$argument" "$vendor" "$product"; then
    echo "$script $argument (udev: $udev, $environment) failed" >&2
    status=1
  fi
  got="$( [ -f "$calls" ] && paste -sd'|' "$calls" || true)"
  if [ "$got" != "$expected" ]; then
    echo "$script $argument (udev: $udev, $environment): udevadm got \"$got\", want \"$expected\"" >&2
    status=1
  fi
done <<CASES
postinst;configure;yes;X=1;$reload
postinst;configure;yes;UDEVADM_STATUS=1;control --reload-rules
postinst;configure;no;X=1;
postinst;configure;yes;ISCHROOT_STATUS=0;
postinst;configure;yes;DPKG_ROOT=/srv/image;
postinst;abort-upgrade;yes;X=1;
postrm;remove;yes;X=1;$reload
postrm;purge;yes;X=1;
postrm;remove;no;X=1;
CASES
exit $status
