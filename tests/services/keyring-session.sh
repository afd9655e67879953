#!/bin/sh
# Runs a test program inside a private D-Bus session whose secret service is a freshly unlocked
# gnome-keyring with a throw-away home, so credential-store tests use the real store and never
# touch anyone's own keyring.
exec dbus-run-session -- sh -c '
  keyring_home=$(mktemp -d) || exit 1
  trap "rm -rf \"\$keyring_home\"" EXIT
  HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/share" XDG_RUNTIME_DIR="$keyring_home" \
    sh -c "printf test-keyring | gnome-keyring-daemon --unlock --components=secrets" >/dev/null || exit 1
  # The daemon may claim its bus name only after the command above returns; a test asking before
  # that would have D-Bus start a second, locked daemon without the login collection.
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    tries=$((tries + 1))
    [ "$tries" -ge 100 ] && break
    sleep 0.1
  done
  "$@"
' keyring-session "$@"
