#!/usr/bin/env bash
# Pictures of every page of the real application on the demo catalogue, each at 1400x900 and at
# the smallest window size, under a virtual X display in a throwaway keyring session:
#
#   scripts/page-screenshots.sh TESMIRA_BINARY OUT_DIR
#
# First adds two cards to the collection from their pages (the add key, then the sheet's default
# button), so the Collection page has rows. Then for each page (Explore, a card, Sets, a set,
# Collection, Watchlist, Alerts, Settings) starts "Tesmira --demo" with the page's route, sizes
# the main window, waits for the page to settle and writes OUT_DIR/PAGE-WIDTHxHEIGHT.png.
set -euo pipefail

fail() {
  echo "page-screenshots: $*" >&2
  exit 1
}

if [ "${1:-}" != "--inside" ]; then
  [ $# -eq 2 ] || fail "usage: $0 TESMIRA_BINARY OUT_DIR"
  binary=$(realpath "$1")
  mkdir -p "$2"
  out=$(realpath "$2")
  here=$(cd "$(dirname "$0")" && pwd)
  for tool in xvfb-run xwininfo xdotool import; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
  done
  # -noreset: an X server resets when its last client leaves, and a launch that connects
  # meanwhile fails; one launch follows another here.
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
    bash "$here/keyring-tests.sh" --run bash "$here/$(basename "$0")" --inside "$binary" "$out"
fi

binary=$2
out=$3
export QT_QPA_PLATFORM=xcb
sizes=(1400x900 860x560)

# The main window's id, once it is mapped; empty after 10 s.
main_window() {
  local id
  for _ in $(seq 200); do
    id=$(xwininfo -root -tree 2>/dev/null | awk '/"Tesmira": \("Tesmira"/ && !/ 1x1\+/ {print $1; exit}')
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return 0
    fi
    sleep 0.05
  done
}

# add CARD: opens the card's page and adds one copy as a user would.
add() {
  local pid id sheet=false
  "$binary" --demo -mbSite=http://127.0.0.1:9 "-mbCard=$1" >"$out/add-$1.log" 2>&1 &
  pid=$!
  id=$(main_window)
  [ -n "$id" ] || { kill "$pid"; fail "add $1: no window within 10 s"; }
  for _ in $(seq 20); do
    xdotool windowfocus --sync "$id" key ctrl+shift+a
    for _ in $(seq 10); do
      if xwininfo -root -tree 2>/dev/null | grep -q '"Add to collection[" ]'; then
        sheet=true
        break 2
      fi
      sleep 0.1
    done
  done
  if $sheet; then
    sleep 0.5
    xdotool key Return
    sleep 1
  else
    echo "page-screenshots: add $1: no holding sheet, the collection goes without it" >&2
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

# shoot NAME [ARGS...]: the page the arguments open, at every size.
shoot() {
  local name=$1 size pid id
  shift
  for size in "${sizes[@]}"; do
    "$binary" --demo -mbSite=http://127.0.0.1:9 "$@" >"$out/$name-$size.log" 2>&1 &
    pid=$!
    id=$(main_window)
    [ -n "$id" ] || { kill "$pid"; fail "$name: no window within 10 s"; }
    xdotool windowsize --sync "$id" "${size%x*}" "${size#*x}" || true
    # The demo answers at once; the pictures and the layouts settle within this.
    sleep 3
    import -window "$id" "$out/$name-$size.png"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$name-$size.png: $(identify -format '%wx%h' "$out/$name-$size.png" 2>/dev/null || true)"
  done
}

add 124
add 105

shoot explore
shoot card -mbCard=124
shoot sets -mbTab=sets
shoot set -mbSet=1
shoot collection -mbTab=collection
shoot watchlist -mbTab=watchlist
shoot alerts -mbTab=alerts
shoot settings -mbTab=settings
