#!/usr/bin/env bash
# Installs the package as a user would and runs what it installed: the CLI
# identifies the simulated instrument, the window says its version. In CI as
# root it goes into the machine with apt-get (and is purged again); anywhere
# else into a scratch tree with dpkg --root, which leaves this machine alone.
# Removing the package must take its files away again.
# usage: install_package.sh DEB_DIR VERSION
set -euo pipefail
debs=("$1"/bnthvxdl_*.deb)
deb="$(realpath "${debs[0]}")"
version="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export DEBIAN_FRONTEND=noninteractive

if [ "${CI:-}" = "true" ] && [ "$(id -u)" -eq 0 ]; then
  root=""
  apt-get install -y -qq "$deb" >/dev/null
  remove() { apt-get purge -y -qq bnthvxdl >/dev/null; }
else
  # Every Depends can be met from this machine's package lists.
  if ! resolved="$(apt-get install --simulate "$deb" 2>&1)"; then
    echo "apt-get cannot install $deb here: $resolved" >&2
    exit 1
  fi
  root="$scratch/root"
  mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  # The libraries come from this machine; the maintainer scripts run here
  # with DPKG_ROOT set, so they must leave the running udev alone: a udevadm
  # first on PATH notes every call.
  mkdir -p "$scratch/fake-bin"
  printf '#!/bin/sh\necho "udevadm $*" >>"%s"\n' "$scratch/udevadm-calls" >"$scratch/fake-bin/udevadm"
  chmod +x "$scratch/fake-bin/udevadm"
  dpkg=(env PATH="$scratch/fake-bin:$PATH" dpkg --root="$root" --log=/dev/null --force-not-root --force-depends --force-script-chrootless)
  # Dependencies are not in the scratch tree's database: dpkg's complaint
  # about them is expected noise, shown only when the install fails.
  run_dpkg() {
    local output
    if ! output="$("${dpkg[@]}" "$@" 2>&1)"; then
      echo "dpkg $*: $output" >&2
      return 1
    fi
  }
  run_dpkg --install "$deb"
  remove() { run_dpkg --purge bnthvxdl; }
fi
bin="$root/usr/bin"
if [ -s "$scratch/udevadm-calls" ]; then
  echo "the maintainer scripts told this machine's udev about a package installed elsewhere:" >&2
  cat "$scratch/udevadm-calls" >&2
  exit 1
fi

status=0
fail() {
  echo "$*" >&2
  status=1
}

mkdir -p "$scratch/home"
if ! output="$(HOME="$scratch/home" XDG_DOWNLOAD_DIR= "$bin/bnthvxdl-cli" --simulate \
               --downloads "$scratch/downloads" --timeout 60 2>&1)"; then
  fail "installed bnthvxdl-cli --simulate failed: $output"
fi
grep -qx "model: BX340" <<<"$output" || fail "installed bnthvxdl-cli --simulate did not identify the instrument: $output"

# The window's --version, where the window has the option.
export QT_QPA_PLATFORM=offscreen
if "$bin/bnthvxdl" --help | grep -q -- "--version"; then
  if ! line="$(HOME="$scratch/home" "$bin/bnthvxdl" --version 2>&1)"; then
    fail "installed bnthvxdl --version failed: $line"
  fi
  [ "$line" = "bnthvxdl $version" ] || fail "installed bnthvxdl --version says \"$line\", not \"bnthvxdl $version\""
else
  "$bin/bnthvxdl" --help >/dev/null || fail "installed bnthvxdl --help failed"
fi

# The window loads its modules when first needed (the sound when a clip
# first plays, the chart when a saved dive is first shown): its run path
# leads to the installed modules, whose own libraries are all found.
runpath="$(readelf -d "$bin/bnthvxdl" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
for name in sound chart; do
  module="${runpath//\$ORIGIN/$bin}/libbnthvxdl-$name.so"
  if [ ! -f "$module" ]; then
    fail "the window's run path (\"$runpath\") does not lead to its $name module"
  elif missing="$(ldd "$module" | grep "not found")"; then
    fail "the $name module's libraries are not all found: $missing"
  fi
done

remove
for file in usr/bin/bnthvxdl usr/bin/bnthvxdl-cli usr/bin/bx340-sim usr/lib/udev/rules.d/70-bnthvxdl.rules \
            usr/lib/bnthvxdl/libbnthvxdl-sound.so usr/lib/bnthvxdl/libbnthvxdl-chart.so; do
  [ ! -e "$root/$file" ] || fail "/$file is still there after the package was purged"
done
exit $status
