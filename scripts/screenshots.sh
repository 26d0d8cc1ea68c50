#!/usr/bin/env bash
# Saves a picture of every window of the desktop program in docs/screenshots/, shown on a
# sample working folder under a virtual X server with a window manager, so that the pictures
# carry the windows' frames and captions. Needs Debian's xvfb, xauth and openbox (installed
# here when missing); the tests do not need them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/setup.sh"

missing=()
for p in xvfb xauth openbox; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

out="$root/docs/screenshots"
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
  status=0
  QT_QPA_PLATFORM=xcb QUADRIGO_GRAB_FRAME=1 "$1" "$2" || status=$?
  kill "$wm" 2>/dev/null || true
  exit "$status"
' screenshots "$QUADRIGO_BUILD/bench/quadrigo-screenshots" "$out"
