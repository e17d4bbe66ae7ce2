#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program outlives whatever reads its output: started with stderr on a pipe whose reader is
# gone, it writes its start-up messages there and keeps running, and still ends with 0 on SIGTERM.
#   closed-stderr.sh PROGRAM
set -uo pipefail
program=$1
home=$(mktemp -d "${TMPDIR:-/tmp}/vell-stderr.XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
export HOME=$home XDG_RUNTIME_DIR=$home/runtime XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
  XDG_CACHE_HOME=$home/cache QT_QPA_PLATFORM=offscreen

mkfifo "$home/err"
"$program" 2>"$home/err" >/dev/null &
pid=$!
# The reader takes one byte and leaves: every later write to the pipe finds no reader.
head -c 1 "$home/err" >/dev/null
for _ in $(seq 30); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "the program ended with $? once its stderr had no reader" >&2
    exit 1
  fi
  sleep 0.1
done
kill -TERM "$pid"
wait "$pid"
rc=$?
if [ "$rc" -ne 0 ]; then echo "ended with $rc on SIGTERM" >&2; exit 1; fi
echo "still running after 3 s with nobody reading its stderr; ended with 0 on SIGTERM"
