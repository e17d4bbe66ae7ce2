#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Under with-xvfb.sh --wm (a window manager, no tray host): the program ends with 0 on Ctrl+Q in
# its main window, and when its main window is closed, since nothing else could bring it back.
#   quit-without-tray.sh PROGRAM
set -uo pipefail
program=$1

run_once() {
  local how=$1
  "$program" >"$TMPDIR_RUN/$how.log" 2>&1 &
  local pid=$!
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Mabble Vell$' | head -1)
  if [ -z "$window" ]; then echo "$how: no main window" >&2; kill "$pid"; return 1; fi
  sleep 0.5
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
  case "$how" in
    ctrl-q) xdotool key --window "$window" ctrl+q ;;
    close) xdotool key --window "$window" alt+F4 ;; # the window manager's close request
  esac
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "$how: still running" >&2
    kill "$pid"
    wait "$pid"
    return 1
  fi
  wait "$pid"
  local rc=$?
  if [ "$rc" -ne 0 ]; then echo "$how: ended with $rc" >&2; cat "$TMPDIR_RUN/$how.log" >&2; return 1; fi
  echo "$how: ended with 0"
}

TMPDIR_RUN=$(mktemp -d "${TMPDIR:-/tmp}/vell-quit.XXXXXX")
trap 'rm -rf "$TMPDIR_RUN"' EXIT
run_once ctrl-q && run_once close
