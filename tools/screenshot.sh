#!/usr/bin/env bash
# Takes a screenshot of the program (or of any X program) on a virtual
# display, for documentation and for checking windows by eye on a machine
# without a screen.
#
#   tools/screenshot.sh -o docs/screenshots/frame.png
#   tools/screenshot.sh -o menu.png -k "alt Right Down"     # open a menu first
#   tools/screenshot.sh -o x.png -d /some/dir -- xclock     # any command
#
# Options:
#   -o FILE    the PNG to write (required)
#   -d DIR     working directory of the command (default: ./data, created)
#   -w SECS    seconds to wait before the keys and the shot (default 3)
#   -k KEYS    xdotool key names sent one after the other to the program's
#              window, with a pause between them (needs xdotool)
#   -m X,Y     clicks the mouse at X,Y of the screen before the keys (needs
#              xdotool), e.g. on a menu title
#   -s WxH     size of the virtual screen (default 1024x768)
#   -c         keep the user's settings folder (by default the program gets
#              an empty temporary one, so no stored placement interferes
#              and nothing of the user's is written)
#   -- CMD...  the command to run (default: build/shell/norvala)
#
# Needs Xvfb and ImageMagick's import; xdotool for -k; openbox, when
# installed, for the title bars.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="" workdir="" wait_s=3 keys="" click="" size="1024x768" keep_config=0
while getopts "o:d:w:k:m:s:ch" opt; do
  case "$opt" in
    o) out="$OPTARG" ;;
    d) workdir="$OPTARG" ;;
    w) wait_s="$OPTARG" ;;
    k) keys="$OPTARG" ;;
    m) click="$OPTARG" ;;
    s) size="$OPTARG" ;;
    c) keep_config=1 ;;
    h) sed -n '2,24p' "$0"; exit 0 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ "${1:-}" = "--" ] && shift
if [ -z "$out" ]; then
  echo "screenshot.sh: -o FILE is required (see -h)" >&2
  exit 2
fi
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
if [ $# -eq 0 ]; then
  set -- "$root/build/shell/norvala"
  [ -x "$1" ] || { echo "screenshot.sh: $1 not built (make build)" >&2; exit 1; }
  [ -n "$workdir" ] || workdir="$root/data"
fi
[ -n "$workdir" ] || workdir="$PWD"
mkdir -p "$workdir"
for tool in Xvfb import; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is not installed" >&2; exit 1; }
done
if [ -n "$keys$click" ] && ! command -v xdotool >/dev/null; then
  echo "screenshot.sh: -k and -m need xdotool (apt-get install xdotool)" >&2
  exit 1
fi

# A display number nobody uses: X servers announce theirs by a lock file and
# a socket in the fixed folders of the X protocol.
x_locks="/tmp"
x_sockets="$x_locks/.X11-unix"
display=""
for n in $(seq 90 190); do
  if [ ! -e "$x_locks/.X$n-lock" ] && [ ! -e "$x_sockets/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "screenshot.sh: no free display" >&2; exit 1; }

tmp="$(mktemp -d)"
xvfb_pid="" app_pid=""
cleanup() {
  local rc=$?
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "${wm_pid:-}" ]; then kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
  exit "$rc"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -e "$x_sockets/X${display#:}" ] && break
  sleep 0.1
done
[ -e "$x_sockets/X${display#:}" ] || { echo "screenshot.sh: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }

export DISPLAY="$display"
unset QT_QPA_PLATFORM
# A window manager draws the title bars, as on a clerk's screen.
wm_pid=""
if command -v openbox >/dev/null; then
  openbox --sm-disable >"$tmp/wm.log" 2>&1 &
  wm_pid=$!
  sleep 0.5
fi
[ "$keep_config" = 1 ] || export XDG_CONFIG_HOME="$tmp/config"
(cd "$workdir" && exec "$@") >"$tmp/app.log" 2>&1 &
app_pid=$!
sleep "$wait_s"
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "screenshot.sh: the command ended early:" >&2
  cat "$tmp/app.log" >&2
  exit 1
fi

if [ -n "$keys$click" ]; then
  # Give the program's window the focus directly (with or without a
  # window manager).
  win="$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1 || true)"
  [ -n "$win" ] && { xdotool windowfocus --sync "$win" 2>/dev/null || true; }
  if [ -n "$click" ]; then
    xdotool mousemove "${click%,*}" "${click#*,}" click 1
    sleep 0.5
  fi
  for k in $keys; do
    xdotool key --clearmodifiers "$k"
    sleep 0.4
  done
  sleep 1
fi

import -window root "$out"
echo "$out"
