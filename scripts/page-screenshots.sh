#!/usr/bin/env bash
# Pictures of every page of the real application on the demo catalogue, each at 1400x900 and at
# the smallest window size, under a virtual X display in a throwaway keyring session:
#
#   scripts/page-screenshots.sh TESMIRA_BINARY OUT_DIR
#
# First imports a CSV file of two holdings in a binder whose name is one word of 80 characters,
# through the Collection page's CSV menu and the file dialog: OUT_DIR/import-preview-WIDTHxHEIGHT.png
# is the window with the import's sheet (cancelled at the first size, confirmed at the last).
# Then adds two cards to the collection from their pages (the add key, then the sheet's default
# button), so the Collection page has rows. Then for each page (Explore, a card, Sets, a set,
# Collection, Watchlist, Alerts, Settings) starts "Tesmira --demo" with the page's route, sizes
# the main window, waits for the page to settle and writes OUT_DIR/PAGE-WIDTHxHEIGHT.png. Last,
# OUT_DIR/collection-table-WIDTHxHEIGHT.png: the Collection page scrolled to its holdings table,
# sorted by a click on the "Qty" header and with its first row selected by a click; a double
# click on that row then opens its Edit holding sheet, OUT_DIR/edit-holding-WIDTHxHEIGHT.png.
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

# launch NAME SIZE [ARGS...]: "Tesmira --demo" with the arguments, its output in OUT_DIR/NAME.log
# and its main window at SIZE; sets pid and id.
launch() {
  local name=$1 size=$2
  shift 2
  "$binary" --demo -mbSite=http://127.0.0.1:9 "$@" >"$out/$name.log" 2>&1 &
  pid=$!
  id=$(main_window)
  [ -n "$id" ] || { kill "$pid"; fail "$name: no window within 10 s"; }
  xdotool windowsize --sync "$id" "${size%x*}" "${size#*x}" || true
}

# grab ID FILE: the screen over the window ID, with the sheets above it.
grab() {
  local geometry
  geometry=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF} END {print w "x" h "+" x "+" y}')
  import -window root -crop "$geometry" +repage "$2"
}

# shown TITLE: whether a window of that title is mapped, within 10 s.
shown() {
  for _ in $(seq 100); do
    xwininfo -root -tree 2>/dev/null | grep -q "\"$1[\" ]" && return 0
    sleep 0.1
  done
  return 1
}

# import_preview: the import's sheet at every size, for a file whose binder name is long.
import_preview() {
  local csv="$HOME/long-binder.csv" binder size pid id last=${sizes[-1]}
  binder=GRADED_SLABS_FROM_THE_SATURDAY_LEAGUE_AND_EVERY_TRADE_WITH_MIKA_AFTER_IT_2019-24
  printf 'card_id,qty,binder\n124,1,%s\n105,2,%s\n' "$binder" "$binder" >"$csv"
  for size in "${sizes[@]}"; do
    launch "import-preview-$size" "$size" -mbTab=collection
    sleep 2
    # The toolbar's CSV menu sits after the page's title; its last item imports.
    xdotool mousemove --window "$id" 165 40 click 1
    sleep 0.5
    xdotool key Up Return
    shown "Import CSV" || { kill "$pid"; fail "import-preview: no file dialog"; }
    sleep 0.5
    xdotool type --delay 10 "$csv"
    xdotool key Return
    sleep 2
    grab "$id" "$out/import-preview-$size.png"
    if [ "$size" = "$last" ]; then
      xdotool key Return
      sleep 2
    else
      xdotool key Escape
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "import-preview-$size.png: $(identify -format '%wx%h' "$out/import-preview-$size.png")"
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
    launch "$name-$size" "$size" "$@"
    # The demo answers at once; the pictures and the layouts settle within this.
    sleep 3
    import -window "$id" "$out/$name-$size.png"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$name-$size.png: $(identify -format '%wx%h' "$out/$name-$size.png" 2>/dev/null || true)"
  done
}

# header_rule FILE: "Y LEFT RIGHT" of the lowest pixel row of the picture that is the hairline
# colour (#1F2A46) for at least 40 % of its width, with its first and last such pixel: the
# holdings table header's rule once the page is scrolled to its end. Nothing when there is none.
header_rule() {
  local file=$1 width height y
  read -r width height < <(identify -format '%w %h\n' "$file")
  # One grey level per row: the share of its pixels that are the hairline.
  y=$(convert "$file" -fill black +opaque '#1F2A46' -fill white -opaque '#1F2A46' \
    -colorspace gray -scale "1x$height!" -depth 8 txt:- |
    awk -F'[,:]' -v least=$((255 * 40 / 100)) 'NR > 1 {
      split($3, grey, /[()]/); if (grey[2] + 0 >= least) y = $2 } END {if (y != "") print y}')
  [ -n "$y" ] || return 0
  convert "$file" -crop "${width}x1+0+$y" +repage -fill black +opaque '#1F2A46' \
    -fill white -opaque '#1F2A46' -depth 8 txt:- |
    awk -F'[,:]' -v y="$y" 'NR > 1 && /#FFFFFF/ {if (left == "") left = $1; right = $1}
      END {if (left != "") print y, left, right}'
}

# table: the Collection page's holdings table at every size, sorted by quantity and with its
# first row selected: the page is scrolled to its end, where the table's header rule is found;
# its sections start 220, 92, 86 and 80 px wide (Card, Value, 7 days, Paid), then Qty, 48 px.
table() {
  local size pid id rule y left right
  for size in "${sizes[@]}"; do
    launch "collection-table-$size" "$size" -mbTab=collection
    sleep 3
    xdotool mousemove --window "$id" $((${size%x*} / 2)) $((${size#*x} / 2)) \
      click --repeat 60 --delay 15 5
    sleep 1
    import -window "$id" "$out/collection-table-$size.scrolled.png"
    rule=$(header_rule "$out/collection-table-$size.scrolled.png")
    [ -n "$rule" ] || { kill "$pid"; fail "collection-table-$size: no table header on screen"; }
    read -r y left right <<<"$rule"
    xdotool mousemove --window "$id" $((left + 478 + 24)) $((y - 16)) click 1
    sleep 0.5
    xdotool mousemove --window "$id" $((left + 300)) $((y + 24)) click 1
    sleep 1
    import -window "$id" "$out/collection-table-$size.png"
    rm -f "$out/collection-table-$size.scrolled.png"
    xdotool mousemove --window "$id" $((left + 300)) $((y + 24)) click --repeat 2 --delay 80 1
    shown "Edit holding" || { kill "$pid"; fail "edit-holding-$size: no sheet"; }
    sleep 1
    grab "$id" "$out/edit-holding-$size.png"
    xdotool key Escape
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "collection-table-$size.png: header rule at y $y, x $left to $right"
  done
}

import_preview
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
table
