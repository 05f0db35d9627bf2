#!/usr/bin/env bash
# Runs the keyring tests against a throwaway Secret Service, never the user's own keyring: a
# private session bus (dbus-run-session), a gnome-keyring daemon whose login keyring is created
# with a random password, and fresh HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR folders that are
# removed afterwards. Works as root, without a desktop session and without standard input.
#
#   scripts/keyring-tests.sh BUILD_DIR [CTEST_ARGS...]   ctest -L keyring in that session
#   scripts/keyring-tests.sh --run COMMAND [ARGS...]     any command in that session
#
# A Secret Service that cannot be started, or whose default collection is missing or locked,
# fails the run.
set -euo pipefail

fail() {
  echo "keyring-tests: $*" >&2
  exit 1
}

secrets_call() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.secrets "$@"
}

# Inside the private bus: start the daemon, check its default collection, run the command.
if [ "${1:-}" = "--inside" ]; then
  shift
  password=$(head -c 24 /dev/urandom | base64)
  # Reads the password from stdin, creates the login keyring with it and unlocks it.
  printf '%s' "$password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null ||
    fail "gnome-keyring-daemon did not start"

  owned=false
  for _ in $(seq 100); do
    if dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q true; then
      owned=true
      break
    fi
    sleep 0.1
  done
  $owned || fail "no Secret Service on the session bus"
  daemon=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets |
    awk '{print $2}')
  trap '[ -n "$daemon" ] && kill "$daemon" 2>/dev/null || true' EXIT

  collection=$(secrets_call /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.ReadAlias string:default | tr -d ' ')
  [ -n "$collection" ] && [ "$collection" != "/" ] || fail "no default collection"
  locked=$(secrets_call "$collection" org.freedesktop.DBus.Properties.Get \
    string:org.freedesktop.Secret.Collection string:Locked | awk '{print $NF}')
  [ "$locked" = "false" ] || fail "the default collection $collection is locked"

  export TESMIRA_ISOLATED_KEYRING=1
  status=0
  "$@" || status=$?
  exit "$status"
fi

[ $# -ge 1 ] || fail "usage: $0 BUILD_DIR [CTEST_ARGS...] | --run COMMAND [ARGS...]"
for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

if [ "$1" = "--run" ]; then
  shift
  [ $# -ge 1 ] || fail "--run needs a command"
  command=("$@")
else
  build_dir=$(cd "$1" && pwd)
  shift
  command=(ctest --test-dir "$build_dir" -L keyring "$@")
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tesmira-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -m 0700 "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

status=0
dbus-run-session -- bash "$0" --inside "${command[@]}" </dev/null || status=$?
exit "$status"
