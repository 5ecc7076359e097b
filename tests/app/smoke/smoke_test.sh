#!/bin/sh
# Starts korvanel on a project inside the current X display, waits for its main window, takes a
# screenshot and lets the probe judge it. Usage: smoke_test.sh KORVANEL PROBE PROJECT OUTDIR
set -u
korvanel=$1 probe=$2 project=$3 out=$4
mkdir -p "$out/config"
export XDG_CONFIG_HOME="$out/config"
"$korvanel" --no-splash "$project" >"$out/korvanel.log" 2>&1 &
pid=$!
tries=0
until xwininfo -root -tree 2>/dev/null | grep -q '"Korvanel'; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "korvanel ended before its window appeared:"; cat "$out/korvanel.log"; exit 1
  fi
  tries=$((tries + 1))
  if [ "$tries" -gt 150 ]; then echo "no main window after 30 s"; kill "$pid"; exit 1; fi
  sleep 0.2
done
# The photographs are decoded and drawn after the window is mapped: probe until the screen shows
# them, for at most 30 s, rather than guess how long a slow machine takes.
tries=0
until "$probe" "$out/screen.png"; do
  tries=$((tries + 1))
  if [ "$tries" -gt 60 ]; then echo "the screen stayed blank for 30 s"; break; fi
  sleep 0.5
done
"$probe" "$out/screen.png"
status=$?
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $status
