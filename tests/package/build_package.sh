#!/usr/bin/env bash
# Makes the Debian package from the build tree and checks that it holds
# every file a desktop install needs, where Debian expects it.
# usage: build_package.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"
version="$2"
# Dated as scripts/package dates it: by the last commit.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$(dirname "$0")" log -1 --format=%ct)"
fi
export SOURCE_DATE_EPOCH
rm -f "$build"/packages/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
arch="$(dpkg --print-architecture)"
deb="$build/packages/bnthvxdl_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
  echo "cpack made no $deb; made: $(ls "$build/packages")" >&2
  exit 1
fi

contents="$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's:^\./:/:')"
status=0
for path in /usr/bin/bnthvxdl /usr/bin/bnthvxdl-cli /usr/bin/bx340-sim \
    /usr/lib/udev/rules.d/70-bnthvxdl.rules \
    /usr/share/applications/bnthvxdl.desktop \
    /usr/share/metainfo/io.github.bnthvxdl.Bnthvxdl.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/bnthvxdl.svg \
    /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/bnthvxdl.png \
    /usr/share/man/man1/{bnthvxdl,bnthvxdl-cli,bx340-sim}.1.gz \
    /usr/share/bash-completion/completions/{bnthvxdl,bnthvxdl-cli,bx340-sim} \
    /usr/share/lintian/overrides/bnthvxdl /usr/share/doc/bnthvxdl/README.Debian \
    /usr/share/doc/bnthvxdl/copyright /usr/share/doc/bnthvxdl/changelog.gz; do
  if ! grep -qx -- "$path" <<<"$contents"; then
    echo "$deb lacks $path" >&2
    status=1
  fi
done
if grep -q '^/etc/' <<<"$contents"; then
  echo "$deb writes below /etc:" >&2
  grep '^/etc/' <<<"$contents" >&2
  status=1
fi

# Every file carries the commit's time, not the time of the build: the
# same commit makes the same package.
undated="$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -t --full-time -v -f - | awk -v t="$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')" '$4" "$5 != t {print $6}')"
if [ -n "$undated" ]; then
  echo "files not dated by SOURCE_DATE_EPOCH ($SOURCE_DATE_EPOCH):" >&2
  echo "$undated" | head >&2
  status=1
fi

# Depends comes from the libraries the programs link.
depends="$(dpkg-deb --field "$deb" Depends)"
for library in libc6 libqt6widgets6 libudev1; do
  if ! grep -q "\\b$library\\b" <<<"$depends"; then
    echo "Depends lacks $library: $depends" >&2
    status=1
  fi
done

# The changelog's newest entry is this version: a release needs its entry.
newest="$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/bnthvxdl/changelog.gz | gzip -dc | head -1)"
if [[ "$newest" != "bnthvxdl ($version) "* ]]; then
  echo "the changelog's newest entry is \"$newest\", not version $version: add an entry to data/changelog" >&2
  status=1
fi
# The installed tree as software centres read it: metainfo, desktop entry, icon.
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
dpkg-deb --extract "$deb" "$tree"
appstreamcli validate-tree --no-net "$tree" >/dev/null || { appstreamcli validate-tree --no-net "$tree" >&2; status=1; }

release="$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/metainfo/io.github.bnthvxdl.Bnthvxdl.metainfo.xml |
           sed -n 's:.*<release version="\([^"]*\)".*:\1:p' | head -1)"
if [ "$release" != "$version" ]; then
  echo "the metainfo's newest release is \"$release\", not version $version: add a <release> to the metainfo" >&2
  status=1
fi
exit $status
