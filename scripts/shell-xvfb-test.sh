#!/usr/bin/env bash
# Runs the real application under a virtual X display, in a throwaway keyring session, and
# checks what it shows:
#
#   scripts/shell-xvfb-test.sh TESMIRA_BINARY OUT_DIR
#
# Three runs of "Tesmira --demo": the plain start, then the Sets overview and a set page through
# route arguments. Each waits (bounded) for the main window, grabs the screen into OUT_DIR/NAME.png,
# checks the picture (not blank, 1280x820, the canvas colour at the window's centre within a
# tolerance) and ends the process by its PID, failing if it died early.
set -euo pipefail

fail() {
  echo "shell-xvfb-test: $*" >&2
  exit 1
}

if [ "${1:-}" != "--inside" ]; then
  [ $# -eq 2 ] || fail "usage: $0 TESMIRA_BINARY OUT_DIR"
  binary=$(realpath "$1")
  mkdir -p "$2"
  out=$(realpath "$2")
  here=$(cd "$(dirname "$0")" && pwd)
  for tool in xvfb-run xwininfo import convert; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
  done
  exec xvfb-run -a -s "-screen 0 1920x1080x24" \
    bash "$here/keyring-tests.sh" --run bash "$here/$(basename "$0")" --inside "$binary" "$out"
fi

binary=$2
out=$3
export QT_QPA_PLATFORM=xcb

# canvas #05070F; glows and scan lines lie over it
canvas=(5 7 15)
tolerance=40

run() {
  local name=$1
  shift
  local started pid id info width height x y found=false
  started=$(date +%s%N)
  # The release document comes from a closed loopback port: the run never leaves the machine.
  "$binary" --demo -mbSite=http://127.0.0.1:9 "$@" >"$out/$name.log" 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || fail "$name: the process died early (see $out/$name.log)"
    # The main window, not the 1x1 client leader that carries the same name.
    id=$(xwininfo -root -tree 2>/dev/null | awk '/"Tesmira": \("Tesmira"/ && !/ 1x1\+/ {print $1; exit}')
    if [ -n "$id" ] && info=$(xwininfo -id "$id" 2>/dev/null) &&
      grep -q 'Map State: IsViewable' <<<"$info"; then
      found=true
      break
    fi
    sleep 0.05
  done
  $found || { kill "$pid"; fail "$name: no window within 10 s"; }
  echo "$name: window after $((($(date +%s%N) - started) / 1000000)) ms"
  # Let the first frames land.
  sleep 1.5
  kill -0 "$pid" 2>/dev/null || fail "$name: the process died early (see $out/$name.log)"
  import -window root "$out/$name.png"
  kill "$pid"
  wait "$pid" 2>/dev/null || true

  width=$(awk '/Width:/ {print $2}' <<<"$info")
  height=$(awk '/Height:/ {print $2}' <<<"$info")
  x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
  [ "$width" = 1280 ] && [ "$height" = 820 ] || fail "$name: window is ${width}x${height}"
  local deviation
  deviation=$(convert "$out/$name.png" -colorspace Gray -format '%[fx:standard_deviation]' info:)
  awk -v d="$deviation" 'BEGIN { exit !(d > 0.01) }' || fail "$name: the screen is blank"
  local pixel
  pixel=$(convert "$out/$name.png" -format "%[fx:int(255*p{$((x + width / 2)),$((y + height / 2))}.r)] %[fx:int(255*p{$((x + width / 2)),$((y + height / 2))}.g)] %[fx:int(255*p{$((x + width / 2)),$((y + height / 2))}.b)]" info:)
  read -r r g b <<<"$pixel"
  for pair in "$r ${canvas[0]}" "$g ${canvas[1]}" "$b ${canvas[2]}"; do
    read -r got want <<<"$pair"
    [ $((got > want ? got - want : want - got)) -le $tolerance ] ||
      fail "$name: centre pixel is ($r, $g, $b), not the canvas"
  done
  echo "$name: ok, $out/$name.png"
}

run main
run sets -mbTab=sets
run set-route -mbSet=1
