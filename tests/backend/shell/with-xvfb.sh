#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on a private X server and a private session bus, then tears both down.
#   with-xvfb.sh [--wm] [--tray] [--] COMMAND [ARGS...]
# --wm starts openbox, --tray starts trayer (an XEmbed tray host). Scratch HOME and XDG folders
# keep the helpers away from the user's own.
set -euo pipefail

wm=0 tray=0 inner=0
while [ $# -gt 0 ]; do
  case "$1" in
    --wm) wm=1; shift ;;
    --tray) tray=1; shift ;;
    --inner) inner=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: with-xvfb.sh [--wm] [--tray] [--] COMMAND [ARGS...]" >&2; exit 2; }

if [ "$inner" = 1 ]; then
  # Inside the private bus: the desktop helpers, then the command.
  helpers=()
  cleanup_inner() { for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done; }
  trap cleanup_inner EXIT
  if [ "$wm" = 1 ]; then
    # A fixed pause is too short on a loaded machine: windows mapped before the window manager
    # handles requests are framed and placed later, under the test's feet. openbox runs its
    # startup command once it is ready.
    ready="$(mktemp -u "${TMPDIR:-/tmp}/vell-wm.XXXXXX")"
    openbox --sm-disable --startup "touch $ready" >/dev/null 2>&1 &
    helpers+=($!)
    for _ in $(seq 600); do
      [ -e "$ready" ] && break
      sleep 0.05
    done
    rm -f "$ready"
  fi
  if [ "$tray" = 1 ]; then
    trayer --edge top --align right --widthtype request --height 32 >/dev/null 2>&1 &
    helpers+=($!)
    sleep 0.7
  fi
  set +e
  "$@"
  rc=$?
  set -e
  exit $rc
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vell-xvfb.XXXXXX")
chmod 700 "$scratch"
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/config" "$scratch/cache" "$scratch/data"
chmod 700 "$scratch/runtime"
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# The server picks a free display itself and writes its number to the descriptor.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$scratch/display" ] || { echo "with-xvfb.sh: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$(head -n1 "$scratch/display")"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data"
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

flags=(--inner)
[ "$wm" = 1 ] && flags+=(--wm)
[ "$tray" = 1 ] && flags+=(--tray)
set +e
dbus-run-session -- "$0" "${flags[@]}" -- "$@"
rc=$?
set -e
exit $rc
