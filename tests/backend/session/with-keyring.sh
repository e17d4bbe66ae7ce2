#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on a private session bus with an unlocked, empty Secret Service keyring.
#   with-keyring.sh [--no-store] [--] COMMAND [ARGS...]
# --no-store gives a bus on which no credential store exists and none can be started.
# HOME and the XDG folders point into a scratch folder first, so no keyring of the user is touched.
set -euo pipefail

store=1 inner=0
while [ $# -gt 0 ]; do
  case "$1" in
    --no-store) store=0; shift ;;
    --inner) inner=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: with-keyring.sh [--no-store] [--] COMMAND [ARGS...]" >&2; exit 2; }

if [ "$inner" = 1 ]; then
  daemon=
  trap '[ -z "$daemon" ] || { kill "$daemon" 2>/dev/null; wait "$daemon" 2>/dev/null; } || true' EXIT
  if [ "$store" = 1 ]; then
    # Started unlocked before any client: a client would otherwise activate a locked one.
    printf 'pw' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$HOME/keyring.env" 2>"$HOME/keyring.log" &
    daemon=$!
    for _ in $(seq 200); do
      if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
           org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
        break
      fi
      kill -0 "$daemon" 2>/dev/null || { cat "$HOME/keyring.log" >&2; exit 1; }
      sleep 0.05
    done
    set -a
    # shellcheck disable=SC1091
    . "$HOME/keyring.env"
    set +a
  fi
  set +e
  "$@"
  rc=$?
  set -e
  exit $rc
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vell-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/config" "$scratch/cache" "$scratch/data"
chmod 700 "$scratch" "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data"
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION DBUS_SESSION_BUS_ADDRESS
unset GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

bus=()
if [ "$store" = 0 ]; then
  # A session bus without service folders: nothing can be activated on it.
  cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  bus=(--config-file="$scratch/bus.conf")
fi
flags=(--inner)
[ "$store" = 0 ] && flags+=(--no-store)
set +e
dbus-run-session "${bus[@]}" -- "$0" "${flags[@]}" -- "$@"
rc=$?
set -e
exit $rc
