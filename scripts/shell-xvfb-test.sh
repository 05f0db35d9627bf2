#!/usr/bin/env bash
# Runs the real application under a virtual X display, in a throwaway keyring session, and
# checks what it shows:
#
#   scripts/shell-xvfb-test.sh TESMIRA_BINARY OUT_DIR RELEASE_SERVER CATALOGUE_PROBE
#
# Twenty-one runs of "Tesmira --demo": the plain start, Explore's results and its "no cards" answer,
# the Sets overview, a set page, the demo card's page and the Watchlist, Alerts and Settings pages
# through route arguments; one on the demo card's page whose mouse wheel over the condition chips
# must scroll the page, and whose Ctrl+F must bring Explore's search field back to take "ember"
# as typed (the results then show as in the search route's run); two for Explore's results header:
# "24/180" typed over the results for "4/102" must show the header as a launch straight to
# "24/180" does; two on a card page at 860x560 whose other printings overflow their strip: forty
# turns of the wheel over the strip must leave the page as the same wheel over the page's scroll
# bar does, scrolled to its end with the strip unmoved; two that add a card to the collection from
# its page with the keyboard
# (Ctrl+Shift+A, then Return in the sheet; the store must hold it): the second result of a search
# for "ember", opened with a click on its tile (the holding's card and its cached name must be the
# ones CATALOGUE_PROBE names), and card 124 through its route (the holding must be of that card);
# the Collection page after them, whose valuation in the store must add up (the holdings' values
# to the total, and so their sums by game); a collection of 100,000 holdings quit with Ctrl+Q and
# launched again at once, whose new launch must show its window; a launch while a holder that
# never answers keeps the store's claim, which must say so in a window and end with status 1 on
# Quit; and two whose site ("-mbSite=") is RELEASE_SERVER on
# loopback: one answering a release document that blocks the build, which must cover the main
# window with the forced-update sheet (its picture is also kept as
# OUT_DIR/forced-update-sheet.png), and one answering a document without a build, which must show
# none once its answer is stored. Then four on a damaged store, which must say so and quit on
# Escape without touching it or its -wal; the last holds its newest change in its -wal alone.
#
# Nothing waits for a set time: each run waits (bounded) for the main window, then grabs the
# screen until two grabs in a row are the same and its page is up, keeps that grab as
# OUT_DIR/NAME.png, checks it (not blank, 1280x820, and without a sheet the canvas colour at the
# window's centre within a tolerance) and ends the process by its PID, failing if it died early.
# A route run's toolbar (the page's title and its own items) and the top of its page must differ
# from the plain start's and from those of every route run before it: an ignored route shows the
# plain start, a wrong one another run's page.
set -euo pipefail

fail() {
  echo "shell-xvfb-test: $*" >&2
  exit 1
}

if [ "${1:-}" != "--inside" ]; then
  [ $# -eq 4 ] || fail "usage: $0 TESMIRA_BINARY OUT_DIR RELEASE_SERVER CATALOGUE_PROBE"
  binary=$(realpath "$1")
  mkdir -p "$2"
  out=$(realpath "$2")
  server=$(realpath "$3")
  probe=$(realpath "$4")
  here=$(cd "$(dirname "$0")" && pwd)
  for tool in xvfb-run xwininfo xprop xdotool import convert cmp sqlite3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
  done
  # -noreset: an X server resets when its last client leaves, and a launch that connects
  # meanwhile fails; one launch follows another here.
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    bash "$here/keyring-tests.sh" --run bash "$here/$(basename "$0")" --inside "$binary" "$out" "$server" "$probe"
fi

binary=$2
out=$3
server=$4
probe=$5
export QT_QPA_PLATFORM=xcb

# canvas #05070F; glows and scan lines lie over it
canvas=(5 7 15)
tolerance=40

# Regions of the main window, as WxH+X+Y from its top-left corner (the window is 1280x820):
# the toolbar left of the market picker, which holds the page's title and the page's own items
# (Explore's search field, a set's commands); the start of the title, which every page's title
# inks; and the top of the page under the toolbar.
toolbar_region=1100x36+0+23
title_region=40x24+55+30
content_region=1000x300+250+62
# The second result's tile in Explore's grid, laid out for the 1280-wide window.
second_tile_region=180x245+457+130
# The bytes that tell two pictures of a region apart: pictures of one page are the same to the
# byte, and the fewest between two toolbars are a search field's text (some 700), between two page
# tops some 300,000.
toolbar_apart=200
content_apart=9000

release_path=/download/mac/release.json
server_pid=
port=
# The main window's top-left corner on the screen.
win_x=0
win_y=0

# The grabs and the regions of the pages seen so far.
work=$(mktemp -d "${TMPDIR:-/tmp}/shell-xvfb.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The runs whose toolbar and page top a route run must not repeat: the plain start, then each
# route run.
seen=()

# Starts the loopback site answering the release document with BODY.
start_server() {
  "$server" "$release_path" "$1" >"$out/server.log" 2>&1 &
  server_pid=$!
  port=
  for _ in $(seq 100); do
    port=$(head -n 1 "$out/server.log" 2>/dev/null || true)
    [[ "$port" =~ ^[0-9]+$ ]] && return 0
    sleep 0.05
  done
  fail "the release server gave no port (see $out/server.log)"
}

stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}

# The pointer waits off the window: a hover would change the pictures the runs compare.
park_pointer() {
  xdotool mousemove 1919 1079
}

# viewable PATTERN: the id of a viewable window whose name matches PATTERN (an awk pattern), if one
# is shown; never the 1x1 client leader that may carry the same name.
viewable() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | awk "/$1/ && !/ 1x1\\+/ {print \$1}"); do
    if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# The id of the viewable forced-update sheet, if one is shown.
sheet_window() {
  viewable '"Update required'
}

# The id of the viewable holding sheet, if one is shown.
holding_sheet() {
  viewable '"Add to collection[" ]'
}

# The main window's id, once it is mapped; empty after 10 s.
# A window named "Tesmira" that is neither the 1x1 client leader carrying the same name nor a
# dialog over a window (a forced-update sheet is transient for its window, and may carry the
# application's name for a moment while it is made).
main_candidate() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | awk '/"Tesmira": \("Tesmira"/ && !/ 1x1\+/ {print $1}'); do
    xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id' && continue
    echo "$id"
    return 0
  done
  return 1
}

main_window() {
  local id info
  for _ in $(seq 200); do
    id=$(main_candidate || true)
    if [ -n "$id" ] && info=$(xwininfo -id "$id" 2>/dev/null) &&
      grep -q 'Map State: IsViewable' <<<"$info"; then
      echo "$id"
      return 0
    fi
    sleep 0.05
  done
}

# at REGION: a region of the main window as a region of the screen.
at() {
  local size=${1%%+*} offset=${1#*+}
  echo "$size+$((win_x + ${offset%%+*}))+$((win_y + ${offset#*+}))"
}

# crop PICTURE REGION TO: REGION of the main window in PICTURE, alone in TO.
crop() {
  convert "$1" -crop "$(at "$2")" +repage "ppm:$3"
}

# crops PICTURE NAME: the toolbar and the page top of PICTURE, as $work/NAME-toolbar.ppm and
# $work/NAME-content.ppm.
crops() {
  convert "$1" \( +clone -crop "$(at "$toolbar_region")" +repage -write "ppm:$work/$2-toolbar.ppm" \
    +delete \) -crop "$(at "$content_region")" +repage "ppm:$work/$2-content.ppm"
}

# apart A B LEAST: two pictures of one region differ in at least LEAST bytes.
apart() {
  [ "$(cmp -l "$1" "$2" 2>/dev/null | head -n "$3" | wc -l)" -ge "$3" ]
}

# inked PICTURE REGION: REGION of the main window is not of one colour.
inked() {
  local deviation
  deviation=$(convert "$1" -crop "$(at "$2")" +repage -colorspace Gray \
    -format '%[fx:standard_deviation]' info:)
  awk -v d="$deviation" 'BEGIN { exit !(d > 0.02) }'
}

# still PID CONDITION: grabs the screen until two grabs in a row are the same and CONDITION (a
# function given the grab; it names what it misses in "missing") holds. The grab is then
# $work/still.ppm. Fails after 15 s (the last grab is then $work/still.ppm), or as soon as the
# process ends.
missing=
still() {
  local pid=$1 condition=$2 previous="$work/previous.ppm" now="$work/now.ppm"
  local deadline=$((SECONDS + 15))
  rm -f "$previous"
  missing="still picture"
  while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$pid" 2>/dev/null || return 1
    import -window root -depth 8 "ppm:$now"
    if [ -f "$previous" ] && cmp -s "$previous" "$now"; then
      if "$condition" "$now"; then
        mv "$now" "$work/still.ppm"
        return 0
      fi
    else
      missing="still picture"
    fi
    mv "$now" "$previous"
    sleep 0.1
  done
  [ -f "$previous" ] && mv "$previous" "$work/still.ppm"
  return 1
}

# settle NAME PID CONDITION: still, or the run fails: the process ended early, or the last grab
# is kept as OUT_DIR/NAME.png and the failure names what it lacked.
settle() {
  local name=$1 pid=$2
  still "$pid" "$3" && return 0
  kill -0 "$pid" 2>/dev/null || fail "$name: the process died early (see $out/$name.log)"
  kill "$pid"
  keep "$name"
  fail "$name: no $missing within 15 s (see $out/$name.png)"
}

anything() {
  true
}

# The page has its title: a window up before its page has none.
page_up() {
  missing="page title in the toolbar"
  inked "$1" "$title_region"
}

page_without_sheet() {
  page_up "$1" || return 1
  missing="page free of the forced-update sheet"
  ! sheet_window >/dev/null
}

forced_update_sheet() {
  missing="forced-update sheet"
  sheet_window >/dev/null
}

no_holding_sheet() {
  missing="page free of the holding sheet"
  ! holding_sheet >/dev/null
}

# The page a route asked for: its toolbar and its top unlike those of the plain start and of each
# route run before, which is what an ignored route would show.
route_page() {
  page_up "$1" || return 1
  crops "$1" now
  local other
  for other in "${seen[@]}"; do
    missing="toolbar unlike $other's"
    apart "$work/now-toolbar.ppm" "$work/$other-toolbar.ppm" "$toolbar_apart" || return 1
    missing="page top unlike $other's"
    apart "$work/now-content.ppm" "$work/$other-content.ppm" "$content_apart" || return 1
  done
}

# Keeps the still grab as OUT_DIR/NAME.png.
keep() {
  convert "$work/still.ppm" "$out/$1.png"
}

# Keeps the still grab's toolbar and page top as NAME's, for the route runs after it to differ
# from.
remember() {
  crops "$work/still.ppm" "$1"
  seen+=("$1")
}

# The stored forced-update requirement, as the settings file holds it.
stored_requirement() {
  grep -s '^TesmiraUpdateRequirement=' "$XDG_CONFIG_HOME/Marrowby/Tesmira.ini" || true
}

store() {
  sqlite3 "$XDG_DATA_HOME/Marrowby/marrowby.sqlite" "$@"
}

# The holdings in the store the runs share.
holdings() {
  local db="$XDG_DATA_HOME/Marrowby/marrowby.sqlite"
  [ -f "$db" ] || { echo 0; return 0; }
  store "SELECT count(*) FROM record WHERE kind = 'item' AND deleted = 0"
}

# add_from_page NAME OPEN [ARGS...]: starts the demo with ARGS, lets the function OPEN (given the
# window id and the PID) bring a card page up, and adds the card shown as a user would: the add
# key, then the sheet's default button. The store must hold one more holding.
add_from_page() {
  local name=$1 open=$2 pid id before sheet
  shift 2
  before=$(holdings)
  park_pointer
  "$binary" --demo -mbSite=http://127.0.0.1:9 "$@" >"$out/$name.log" 2>&1 &
  pid=$!
  id=$(main_window)
  [ -n "$id" ] || { kill "$pid"; fail "$name: no window within 10 s"; }
  "$open" "$id" "$pid" || { kill "$pid"; fail "$name: could not open the card"; }
  # The add key works once the card has loaded: press it until the sheet shows.
  sheet=
  for _ in $(seq 20); do
    xdotool windowfocus --sync "$id" key ctrl+shift+a
    for _ in $(seq 10); do
      sheet=$(holding_sheet || true)
      [ -n "$sheet" ] && break 2
      sleep 0.1
    done
  done
  [ -n "$sheet" ] || { kill "$pid"; fail "$name: no holding sheet after Ctrl+Shift+A"; }
  # Return goes to the window with the input focus: the sheet, once it has it (it starts in its
  # first field, and Return is its default button).
  local focused=false
  for _ in $(seq 100); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$((sheet))" ] && { focused=true; break; }
    sleep 0.05
  done
  $focused || { kill "$pid"; fail "$name: the holding sheet never had the input focus"; }
  xdotool key Return
  for _ in $(seq 100); do
    [ "$(holdings)" -gt "$before" ] && break
    sleep 0.1
  done
  [ "$(holdings)" -gt "$before" ] ||
    { kill "$pid"; fail "$name: the store holds no new holding (see $out/$name.log)"; }
  settle "$name" "$pid" no_holding_sheet
  keep "$name"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$name: ok, $(holdings) in the store"
}

# The page is the route's card already.
on_route() {
  true
}

# The results are in once the second tile shows as the explore-results run saw it (the same
# search); a click on its picture then opens its card.
second_tile_shown() {
  missing="second result's tile as in explore-results.png"
  crop "$1" "$second_tile_region" "$work/now-tile.ppm"
  cmp -s "$work/now-tile.ppm" "$work/second-tile.ppm"
}

second_result() {
  local id=$1 pid=$2
  crop "$out/explore-results.png" "$second_tile_region" "$work/second-tile.ppm"
  settle search-second "$pid" second_tile_shown
  xdotool mousemove --window "$id" 546 250 click 1
}

# The card of the newest holding, and that card's name as its cached summary shows it.
newest_holding_card() {
  store "SELECT json_extract(body, '$.card_id') FROM record WHERE kind = 'item' AND deleted = 0
         ORDER BY updated_at DESC LIMIT 1"
}

card_name() {
  store "SELECT json_extract(body, '$.name') || coalesce(' · ' || json_extract(body, '$.subtitle'), '')
         FROM card_cache WHERE id = $1"
}

# Opens the second result of a search and adds it from its page: the page must have been that
# result's card.
search_second() {
  local expected want_id want_name got_id got_name
  expected=$("$probe" search ember 2) || fail "search-second: the probe names no second result"
  want_id=${expected%%$'\t'*}
  want_name=${expected#*$'\t'}
  add_from_page search-second second_result -mbSearch=ember
  got_id=$(newest_holding_card)
  got_name=$(card_name "$got_id")
  [ "$got_id" = "$want_id" ] ||
    fail "search-second: the page opened card $got_id ($got_name), the second result is $want_id ($want_name)"
  [ "$got_name" = "$want_name" ] ||
    fail "search-second: card $got_id is cached as \"$got_name\", the result reads \"$want_name\""
  echo "search-second: ok, opened $got_id ($got_name)"
}

# The card page as its route run showed it.
card_as_routed() {
  page_up "$1" || return 1
  crops "$1" now
  missing="the card page of card-route"
  ! apart "$work/now-content.ppm" "$work/card-route-content.ppm" "$content_apart"
}

# The card page moved under the pointer.
card_scrolled() {
  crops "$1" now
  missing="the card page scrolled"
  apart "$work/now-content.ppm" "$work/card-route-content.ppm" "$content_apart"
}

# Explore shows the results for "ember" as the search route's run showed them: what was typed went
# to the search field. (The focused field's frame tells the two toolbars apart.)
searched_ember() {
  crops "$1" now
  missing="the results of what was typed"
  ! apart "$work/now-content.ppm" "$work/explore-results-content.ppm" "$content_apart"
}

# On card 124's page, a wheel over its row of condition chips, which has nothing to scroll, moves
# the page; then Find a Card… (Ctrl+F) from that page brings Explore's search field back, and what
# is typed lands in it.
card_wheel_and_find() {
  local name=card-wheel-find pid id
  park_pointer
  "$binary" --demo -mbSite=http://127.0.0.1:9 -mbCard=124 >"$out/$name.log" 2>&1 &
  pid=$!
  id=$(main_window)
  [ -n "$id" ] || { kill "$pid"; fail "$name: no window within 10 s"; }
  settle "$name" "$pid" card_as_routed
  # The condition chips (NM, LP, ...) under the quote table, in the 1280-wide window.
  xdotool mousemove $((win_x + 700)) $((win_y + 530)) click --repeat 3 --delay 50 5
  settle "$name" "$pid" card_scrolled
  keep "$name-scrolled"
  park_pointer
  xdotool windowfocus --sync "$id" key ctrl+f
  xdotool type --delay 50 ember
  settle "$name" "$pid" searched_ember
  keep "$name"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$name: ok, $out/$name-scrolled.png, $out/$name.png"
}

# Explore's results header (title, plate and count) in the 1280-wide window, and the count alone.
header_region=1030x46+240+66
count_region=70x16+1188+76
# The card page at the smallest window, under the toolbar and right of the sidebar.
small_content_region=600x480+240+70

# Explore shows a results header: its count is drawn.
results_shown() {
  page_up "$1" || return 1
  missing="the results header"
  inked "$1" "$count_region"
}

# The results header is the one the route straight to the same search showed.
header_as_routed() {
  missing="the results header as the route to the same search shows it"
  crop "$1" "$header_region" "$work/header-now.ppm"
  cmp -s "$work/header-now.ppm" "$work/header-want.ppm"
}

# search_header FROM TO: Explore opened on the results for FROM, then TO typed in its field, shows
# TO's results header as a launch straight to TO does: a title of another width leaves nothing of
# the old plate behind.
search_header() {
  local from=$1 to=$2 name pid id
  name=search-header-$(tr -c 'A-Za-z0-9\n' - <<<"$to")
  park_pointer
  "$binary" --demo -mbSite=http://127.0.0.1:9 "-mbSearch=$to" >"$out/$name-route.log" 2>&1 &
  pid=$!
  id=$(main_window)
  [ -n "$id" ] || { kill "$pid"; fail "$name: no window within 10 s"; }
  settle "$name-route" "$pid" results_shown
  crop "$work/still.ppm" "$header_region" "$work/header-want.ppm"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  "$binary" --demo -mbSite=http://127.0.0.1:9 "-mbSearch=$from" >"$out/$name.log" 2>&1 &
  pid=$!
  id=$(main_window)
  [ -n "$id" ] || { kill "$pid"; fail "$name: no window within 10 s"; }
  settle "$name" "$pid" results_shown
  xdotool windowfocus --sync "$id" key ctrl+f ctrl+a
  xdotool type --delay 50 "$to"
  settle "$name" "$pid" header_as_routed
  keep "$name"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$name: ok, $out/$name.png"
}

# The card page at the smallest window as the wheel over the scroll bar left it.
small_page_as_scrolled() {
  missing="the card page as the wheel over its scroll bar left it"
  crop "$1" "$small_content_region" "$work/small-now.ppm"
  cmp -s "$work/small-now.ppm" "$work/small-want.ppm"
}

# wheel_down NAME X Y [CONDITION]: the page of card 21232, whose twelve other printings overflow
# their strip, at 860x560; forty turns of the wheel down with the pointer at X,Y of the window,
# then the pointer parked; the still page (with CONDITION) is $work/still.ppm.
wheel_down() {
  local name=$1 x=$2 y=$3 pid id
  park_pointer
  "$binary" --demo -mbSite=http://127.0.0.1:9 -mbCard=21232 >"$out/$name.log" 2>&1 &
  pid=$!
  id=$(main_window)
  [ -n "$id" ] || { kill "$pid"; fail "$name: no window within 10 s"; }
  xdotool windowsize --sync "$id" 860 560 || true
  settle "$name" "$pid" page_up
  xdotool mousemove $((win_x + x)) $((win_y + y)) click --repeat 40 --delay 30 5
  park_pointer
  settle "$name" "$pid" "${4:-anything}"
  keep "$name"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

# At the smallest window a vertical wheel over the other printings' strip scrolls the page and
# leaves the strip where it was: the page ends as the same wheel over its scroll bar leaves it.
strip_wheel() {
  wheel_down strip-wheel-bar 852 300
  crop "$work/still.ppm" "$small_content_region" "$work/small-want.ppm"
  wheel_down strip-wheel 500 450 small_page_as_scrolled
  echo "strip-wheel: ok, $out/strip-wheel.png"
}

# Adds card 124 from the page its route opens: the holding must be of that card.
add_holding() {
  local got_id
  add_from_page add-holding on_route -mbCard=124
  got_id=$(newest_holding_card)
  [ "$got_id" = 124 ] || fail "add-holding: the route to card 124 opened card $got_id ($(card_name "$got_id"))"
}

# Every valuation the collection was shown with adds up: the holdings' values (the table's rows)
# sum to the total (the hero), and their sums by the card's game ("By game") do too.
check_collection() {
  local holdings_now rows key currency current items count by_game games sum
  holdings_now=$(holdings)
  rows=$(store -separator ' ' "SELECT v.key, json_extract(v.body, '$.currency'),
      json_extract(v.body, '$.current.minor'),
      (SELECT sum(json_extract(i.body, '$.value.minor')) FROM valuation_item i WHERE i.key = v.key),
      (SELECT count(*) FROM valuation_item i WHERE i.key = v.key
        AND json_extract(i.body, '$.value.currency') = json_extract(v.body, '$.currency'))
      FROM valuation v")
  [ -n "$rows" ] || fail "collection: the store holds no valuation"
  local checked=0
  while read -r key currency current items count; do
    [ "$count" = "$holdings_now" ] || continue
    [ "$items" = "$current" ] ||
      fail "collection: $key: the holdings add up to $items, the total is $current $currency"
    by_game=$(store -separator ' ' "SELECT json_extract(c.body, '$.game'),
        sum(json_extract(i.body, '$.value.minor'))
        FROM valuation_item i
        JOIN record r ON r.kind = 'item' AND r.id = json_extract(i.body, '$.id')
        JOIN card_cache c ON c.id = json_extract(r.body, '$.card_id')
        WHERE i.key = '$key' GROUP BY 1")
    games=$(wc -l <<<"$by_game")
    sum=$(awk '{ s += $2 } END { print s }' <<<"$by_game")
    [ "$sum" = "$current" ] ||
      fail "collection: $key: by game the holdings add up to $sum, the total is $current $currency"
    echo "collection: $key: $count holdings, $current $currency, by game: $(tr '\n' ';' <<<"$by_game")"
    [ "$games" -ge 2 ] || fail "collection: $key: the cards added should be of two games"
    checked=$((checked + 1))
  done <<<"$rows"
  [ "$checked" -gt 0 ] || fail "collection: no valuation values all $holdings_now holdings"
}

# run NAME SITE SHEET [--busy] [ROUTE...]: SHEET is "yes" or "no" for a site that answers, "-"
# otherwise. A run with a ROUTE must show a page that no run before it showed.
run() {
  local name=$1 site=$2 sheet=$3 centre=canvas
  shift 3
  # A page full of content has no canvas at the window's centre.
  if [ "${1:-}" = --busy ]; then
    centre=any
    shift
  fi
  local condition=page_up
  [ $# -gt 0 ] && condition=route_page
  local started pid id info width height stored found=false
  stored=$(stored_requirement)
  park_pointer
  started=$(date +%s%N)
  "$binary" --demo "-mbSite=$site" "$@" >"$out/$name.log" 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || fail "$name: the process died early (see $out/$name.log)"
    id=$(main_candidate || true)
    if [ -n "$id" ] && info=$(xwininfo -id "$id" 2>/dev/null) &&
      grep -q 'Map State: IsViewable' <<<"$info"; then
      found=true
      break
    fi
    sleep 0.05
  done
  $found || { kill "$pid"; fail "$name: no window within 10 s"; }
  echo "$name: window after $((($(date +%s%N) - started) / 1000000)) ms"
  width=$(awk '/Width:/ {print $2}' <<<"$info")
  height=$(awk '/Height:/ {print $2}' <<<"$info")
  win_x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
  win_y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
  if [ "$sheet" = yes ]; then
    condition=forced_update_sheet
  elif [ "$sheet" = no ]; then
    # The answer has been read once the site saw the request, and taken once the settings hold
    # it in place of the block the run before stored.
    found=false
    for _ in $(seq 200); do
      grep -q "GET $release_path" "$out/server.log" && { found=true; break; }
      sleep 0.05
    done
    $found || { kill "$pid"; fail "$name: the release document was never fetched"; }
    found=false
    for _ in $(seq 200); do
      [ "$(stored_requirement)" != "$stored" ] && { found=true; break; }
      sleep 0.05
    done
    $found || { kill "$pid"; fail "$name: the release document's answer was never stored"; }
    condition=page_without_sheet
  fi
  settle "$name" "$pid" "$condition"
  keep "$name"
  # The icon comes after the first frame, to the window already up.
  local icon=
  for _ in $(seq 100); do
    icon=$(xprop -id "$id" _NET_WM_ICON 2>/dev/null || true)
    [[ $icon == "_NET_WM_ICON(CARDINAL) = "* ]] && break
    sleep 0.1
  done
  [[ $icon == "_NET_WM_ICON(CARDINAL) = "* ]] || { kill "$pid"; fail "$name: the window has no icon"; }
  kill -0 "$pid" 2>/dev/null || fail "$name: the process died early (see $out/$name.log)"
  kill "$pid"
  wait "$pid" 2>/dev/null || true

  [ "$width" = 1280 ] && [ "$height" = 820 ] || fail "$name: window is ${width}x${height}"
  local deviation
  deviation=$(convert "$work/still.ppm" -colorspace Gray -format '%[fx:standard_deviation]' info:)
  awk -v d="$deviation" 'BEGIN { exit !(d > 0.01) }' || fail "$name: the screen is blank"
  if [ "$sheet" = yes ]; then
    convert "$work/still.ppm" -crop "${width}x${height}+${win_x}+${win_y}" +repage \
      "$out/forced-update-sheet.png"
    echo "$name: ok, $out/forced-update-sheet.png"
    return 0
  fi
  [ "$sheet" = - ] && remember "$name"
  if [ "$centre" = any ]; then
    echo "$name: ok, $out/$name.png"
    return 0
  fi
  local x=$((win_x + width / 2)) y=$((win_y + height / 2)) pixel
  pixel=$(convert "$work/still.ppm" -format "%[fx:int(255*p{$x,$y}.r)] %[fx:int(255*p{$x,$y}.g)] %[fx:int(255*p{$x,$y}.b)]" info:)
  read -r r g b <<<"$pixel"
  for pair in "$r ${canvas[0]}" "$g ${canvas[1]}" "$b ${canvas[2]}"; do
    read -r got want <<<"$pair"
    [ $((got > want ? got - want : want - got)) -le $tolerance ] ||
      fail "$name: centre pixel is ($r, $g, $b), not the canvas"
  done
  echo "$name: ok, $out/$name.png"
}

# The plain runs fetch the release document from a closed loopback port: they never leave the
# machine.
run main http://127.0.0.1:9 -
run explore-results http://127.0.0.1:9 - --busy -mbSearch=ember
run explore-none http://127.0.0.1:9 - --busy -mbSearch=zzzz
run sets http://127.0.0.1:9 - -mbTab=sets
run set-route http://127.0.0.1:9 - -mbSet=1
run card-route http://127.0.0.1:9 - --busy -mbCard=124
run watchlist-page http://127.0.0.1:9 - --busy -mbTab=watchlist
run alerts-page http://127.0.0.1:9 - --busy -mbTab=alerts
run settings-page http://127.0.0.1:9 - --busy -mbTab=settings
card_wheel_and_find
search_header 4/102 24/180
strip_wheel
search_second
add_holding
run collection-page http://127.0.0.1:9 - --busy -mbTab=collection
check_collection

# The application quit with Ctrl+Q on a collection of 100,000 holdings (the shared store's, its
# first holding copied) and launched again as soon as its window has gone, while the copy is still
# ending: each new launch must show its main window once the copy before has gone. Three rounds,
# each launch quitting the one before: whether a launch comes while its predecessor still holds
# the store depends on how fast each ends.
quit_and_launch() {
  local name=quit-and-launch data="$work/bulk" copy next id status round found
  mkdir -m 700 -p "$data/Marrowby"
  store ".backup '$data/Marrowby/marrowby.sqlite'"
  sqlite3 "$data/Marrowby/marrowby.sqlite" \
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
     INSERT INTO record (kind, id, body, updated_at, dirty, deleted)
     SELECT 'item', 'bulk-' || i, json_set(h.body, '\$.id', 'bulk-' || i), h.updated_at, 0, 0
     FROM n, (SELECT body, updated_at FROM record WHERE kind = 'item' AND deleted = 0 LIMIT 1) h"
  [ "$(sqlite3 "$data/Marrowby/marrowby.sqlite" "SELECT count(*) FROM record WHERE kind = 'item' AND deleted = 0")" -gt 100000 ] ||
    fail "$name: the store holds no 100,000 holdings"
  park_pointer
  for round in 0 1 2 3; do
    # The launch probe says when the collection's value is painted: the collection is then read.
    XDG_DATA_HOME="$data" TESMIRA_LAUNCH_PROBE=600 "$binary" --demo -mbSite=http://127.0.0.1:9 \
      -mbTab=collection >"$out/$name-$round.log" 2>&1 &
    next=$!
    if [ "$round" -gt 0 ]; then
      for _ in $(seq 100); do
        kill -0 "$copy" 2>/dev/null || break
        sleep 0.05
      done
      kill -0 "$copy" 2>/dev/null && { kill "$copy" "$next"; fail "$name: Ctrl+Q did not quit"; }
      wait "$copy" 2>/dev/null || true
    fi
    copy=$next
    found=false
    for _ in $(seq 400); do
      if ! kill -0 "$copy" 2>/dev/null; then
        wait "$copy" && status=0 || status=$?
        fail "$name: launch $round ended with status $status and no window (see $out/$name-$round.log)"
      fi
      id=$(main_candidate || true)
      if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
        found=true
        break
      fi
      sleep 0.05
    done
    $found || { kill "$copy"; fail "$name: launch $round showed no window within 20 s"; }
    found=false
    for _ in $(seq 1200); do
      grep -q '^value painted' "$out/$name-$round.log" && { found=true; break; }
      kill -0 "$copy" 2>/dev/null || break
      sleep 0.05
    done
    $found || { kill "$copy"; fail "$name: launch $round painted no collection value within 60 s"; }
    [ "$round" = 3 ] && break
    xdotool windowfocus --sync "$id" key ctrl+q
    # Launched again as soon as the window has gone, as a user would, while the copy still ends.
    for _ in $(seq 200); do
      xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || break
      sleep 0.05
    done
  done
  settle "$name" "$copy" anything
  keep "$name"
  kill "$copy"
  wait "$copy" 2>/dev/null || true
  echo "$name: ok, $out/$name.png"
}

# A claim on the store that is never released (a holder that does nothing else): a launch waits
# for it, then says in a window that Tesmira doesn't answer, and ends with status 1 on Quit
# (Return) without having shown a main window.
unanswered() {
  local name=unanswered lock="$XDG_DATA_HOME/Marrowby/instance.lock" holder pid id started status
  flock --no-fork "$lock" sleep infinity &
  holder=$!
  for _ in $(seq 100); do
    flock --nonblock "$lock" true 2>/dev/null || break
    sleep 0.05
  done
  flock --nonblock "$lock" true 2>/dev/null && { kill "$holder"; fail "$name: the holder took no claim"; }
  started=$SECONDS
  "$binary" --demo -mbSite=http://127.0.0.1:9 >"$out/$name.log" 2>&1 &
  pid=$!
  id=
  for _ in $(seq 600); do
    id=$(viewable '"Tesmira is already running' || true)
    [ -n "$id" ] && break
    kill -0 "$pid" 2>/dev/null || break
    main_candidate >/dev/null && break
    sleep 0.05
  done
  if [ -z "$id" ]; then
    kill "$pid" "$holder" 2>/dev/null || true
    fail "$name: no window saying Tesmira doesn't answer (see $out/$name.log)"
  fi
  echo "$name: window after $((SECONDS - started)) s"
  settle "$name" "$pid" anything
  keep "$name"
  xdotool windowfocus --sync "$id" key Return
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && { kill "$pid" "$holder"; fail "$name: Quit did not end the launch"; }
  wait "$pid" && status=0 || status=$?
  kill "$holder"
  wait "$holder" 2>/dev/null || true
  [ "$status" = 1 ] || fail "$name: the launch ended with status $status, not 1"
  echo "$name: ok, $out/$name.png"
}

quit_and_launch
unanswered

# The store's file and its -wal, hashed together; an empty -wal (SQLite makes one as it opens a
# file in WAL mode) holds no change and counts as none.
store_hash() {
  local file
  for file in "$1" "$1-wal"; do
    if [ -s "$file" ]; then sha256sum <"$file"; else echo none; fi
  done | sha256sum | cut -d' ' -f1
}

# damaged NAME DAMAGE: damages the store with DAMAGE (a function given its path), starts the
# application and expects the window that says so; Escape there quits. The damaged file and its
# -wal must be exactly as they were, and no temporary store may have been made.
damaged() {
  local name=$1 damage=$2 db="$XDG_DATA_HOME/Marrowby/marrowby.sqlite" pid id before after
  sqlite3 "$db" "PRAGMA wal_checkpoint(TRUNCATE)" >/dev/null
  cp "$db" "$out/store-backup.sqlite"
  "$damage" "$db"
  before=$(store_hash "$db")
  local temporaries
  temporaries=$(find "${TMPDIR:-/tmp}" -maxdepth 1 -name 'marrowby-*' | wc -l)
  "$binary" --demo -mbSite=http://127.0.0.1:9 >"$out/$name.log" 2>&1 &
  pid=$!
  id=
  for _ in $(seq 200); do
    id=$(viewable '"Tesmira can.t open your collection' || true)
    [ -n "$id" ] && break
    sleep 0.05
  done
  [ -n "$id" ] || { kill "$pid"; fail "$name: no window saying the store cannot be opened (see $out/$name.log)"; }
  settle "$name" "$pid" anything
  keep "$name"
  xdotool windowfocus "$id" key Escape
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "$name: Escape did not quit"; }
  wait "$pid" 2>/dev/null || true
  after=$(store_hash "$db")
  [ "$before" = "$after" ] || fail "$name: the damaged store or its -wal was written to"
  [ "$(find "${TMPDIR:-/tmp}" -maxdepth 1 -name 'marrowby-*' | wc -l)" = "$temporaries" ] ||
    fail "$name: a temporary store was made without the user's choice"
  cp "$out/store-backup.sqlite" "$db"
  rm -f "$db-wal" "$db-shm"
  echo "$name: ok, $out/$name.png"
}

# Its header overwritten: it cannot be opened at all, before any main window.
scribble_header() {
  printf 'this is not a database, not at all' | dd of="$1" bs=1 seek=0 conv=notrunc status=none
}

# Cut after its second page: it opens, and its check finds the pages missing.
truncate_store() {
  truncate -s 8192 "$1"
}

# A table's page overwritten: it opens, the main window shows, and the check at the first read
# finds the damage.
scribble_page() {
  head -c 4096 /dev/zero | tr '\0' 'Z' | dd of="$1" bs=4096 seek=3 conv=notrunc status=none
}

# A writer that died before its checkpoint left its last change in the -wal alone, then page 1
# (past the file's header) was overwritten: the schema finds the damage while opening, and
# closing must not copy the -wal into the file.
wal_then_page_one() {
  sqlite3 "$1" ".dbconfig no_ckpt_on_close on" \
    "UPDATE record SET dirty = 1 - dirty WHERE rowid = (SELECT min(rowid) FROM record)" \
    >/dev/null
  [ -s "$1-wal" ] || fail "damaged-wal: the writer left nothing in the -wal"
  head -c 3996 /dev/zero | tr '\0' 'Z' | dd of="$1" bs=1 seek=100 conv=notrunc status=none
}

damaged damaged-header scribble_header
damaged damaged-truncated truncate_store
damaged damaged-page scribble_page
damaged damaged-wal wal_then_page_one

start_server '{"minimumBuild":"999999","minimumVersion":"99.0"}'
run blocked "http://127.0.0.1:$port" yes
stop_server

start_server '{"minimumVersion":"99.0"}'
run no-build "http://127.0.0.1:$port" no
stop_server
