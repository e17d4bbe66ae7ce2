#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch tree and checks it the way a Linux desktop reads it.
#   check-install.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d "${TMPDIR:-/tmp}/vell-install.XXXXXX")
trap 'rm -rf "$root"' EXIT

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/usr"
id=com.orrinmabble.vell
fail=0
need() { [ -e "$usr/$1" ] || { echo "missing: /usr/$1" >&2; fail=1; }; }

need bin/mabble-vell
[ -x "$usr/bin/mabble-vell" ] || { echo "not executable: /usr/bin/mabble-vell" >&2; fail=1; }
[ ! -e "$usr/bin/mabble-vell-loopback" ] || { echo "the loopback build is installed" >&2; fail=1; }
need share/applications/$id.desktop
need share/metainfo/$id.metainfo.xml
for size in 16 22 24 32 48 64 128 256 512; do need share/icons/hicolor/${size}x${size}/apps/$id.png; done
need share/icons/hicolor/scalable/apps/$id.svg
need share/icons/hicolor/symbolic/apps/$id-symbolic.svg

desktop="$usr/share/applications/$id.desktop"
desktop-file-validate "$desktop"
grep -qx "Icon=$id" "$desktop" || { echo "the desktop entry names another icon" >&2; fail=1; }
for scheme in mabblevell com.googleusercontent.apps.; do
  grep -q "^MimeType=.*x-scheme-handler/$scheme" "$desktop" || { echo "no handler for $scheme" >&2; fail=1; }
done

appstreamcli validate --no-net --pedantic "$usr/share/metainfo/$id.metainfo.xml"
grep -q '<release version="0.2.4"' "$usr/share/metainfo/$id.metainfo.xml" || { echo "no release 0.2.4" >&2; fail=1; }
grep -q '<screenshot' "$usr/share/metainfo/$id.metainfo.xml" || { echo "no screenshot" >&2; fail=1; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$usr/share/metainfo/$id.metainfo.xml" \
  || { echo "the metainfo names another desktop entry" >&2; fail=1; }

exit $fail
