#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Under with-xvfb.sh --wm (a window manager, no tray host): the program ends with 0 on Ctrl+Q in
# its main window, and when its main window is closed, since nothing else could bring it back.
#   quit-without-tray.sh PROGRAM
set -uo pipefail
program=$1

# The main window's id once it is mapped. xdotool exits on the first BadWindow, and windows come
# and go while the program and the window manager start (frames, Qt's helper windows), so a
# search that dies that way is simply made again.
find_window() {
  local pid=$1 window
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || return 1
    window=$(xdotool search --onlyvisible --name '^Mabble Vell$' 2>/dev/null | head -1)
    if [ -n "$window" ]; then echo "$window"; return 0; fi
    sleep 0.1
  done
  return 1
}

# Real key presses (XTEST) go to the window with the input focus, and the window manager's own
# shortcuts see only those: wait until the focus is really in `window`, not just announced.
focus_window() {
  local window=$1
  for _ in $(seq 100); do
    xdotool windowactivate "$window" >/dev/null 2>&1 || xdotool windowfocus "$window" >/dev/null 2>&1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && return 0
    sleep 0.1
  done
  return 1
}

run_once() {
  local how=$1
  "$program" >"$TMPDIR_RUN/$how.log" 2>&1 &
  local pid=$!
  local window
  if ! window=$(find_window "$pid"); then
    echo "$how: no main window" >&2
    kill "$pid" 2>/dev/null
    wait "$pid"
    echo "$how: the program ended with $? before it showed its window" >&2
    cat "$TMPDIR_RUN/$how.log" >&2
    return 1
  fi
  if ! focus_window "$window"; then
    echo "$how: the main window never got the focus" >&2
    kill "$pid"
    wait "$pid"
    return 1
  fi
  case "$how" in
    ctrl-q) xdotool key ctrl+q ;;
    close) xdotool key alt+F4 ;; # the window manager's close shortcut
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
