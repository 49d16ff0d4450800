#!/usr/bin/env bash
# Runs a command on a private X desktop as a user would have one: Xvfb
# (1280x800, 96 DPI), the openbox window manager and a tint2 panel at the
# bottom with a task list and a notification area. With
# CLIPSNARE_DESKTOP_PANEL=0 there is no panel: a desktop without a
# notification area. The command's exit status is the script's; a desktop
# that does not come up whole fails the script before the command runs.
#
#   scripts/with-desktop.sh COMMAND [ARGUMENTS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${CLIPSNARE_DESKTOP_UP:-}" ]; then
  exec env CLIPSNARE_DESKTOP_UP=1 xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96 -nolisten tcp" "$0" "$@"
fi

logs=$(mktemp -d)
wm=
panel=
trap 'kill $panel $wm 2>/dev/null || true; rm -rf "$logs"' EXIT

# Polls a condition every 0.1 s for up to ten seconds.
within_ten_seconds() {
  for _ in $(seq 100); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
# Each check reads the whole answer before looking at it: `grep -q` quits at
# its first match, and under pipefail the writer's SIGPIPE would make a
# desktop that is up count as down.
wm_is_up() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) && [[ $check == *'window id'* ]]
}
# The panel is up once its window is mapped and the window manager has taken
# its strut off the work area (1280x768 of the 1280x800 screen).
panel_is_up() {
  local tree area
  tree=$(xwininfo -root -tree 2>/dev/null) && [[ $tree == *'"tint2"'* ]] &&
    area=$(xprop -root _NET_WORKAREA 2>/dev/null) && [[ $area == *'= 0, 0, 1280, 768'* ]]
}

# Starts a helper in the background until `check` holds. Either helper now
# and then fails its first connection to a server that has only just
# started, so each gets a few tries before the desktop counts as broken.
# Sets `started` to its process.
start_helper() {
  local name=$1 check=$2
  shift 2
  for _ in 1 2 3; do
    "$@" >"$logs/$name" 2>&1 &
    started=$!
    if within_ten_seconds "$check"; then return 0; fi
    {
      echo "with-desktop: the $name did not start:"
      cat "$logs/$name"
      echo "with-desktop: what the desktop showed:"
      xprop -root _NET_SUPPORTING_WM_CHECK _NET_WORKAREA || true
      xwininfo -root -tree 2>&1 | grep -iE 'tint2|openbox' || true
    } >&2
    kill "$started" 2>/dev/null || true
  done
  exit 1
}

start_helper "window manager" wm_is_up openbox --sm-disable
wm=$started
if [ "${CLIPSNARE_DESKTOP_PANEL:-1}" != 0 ]; then
  start_helper panel panel_is_up tint2 -c "$here/../tests/desktop/tint2rc"
  panel=$started
  sleep 0.5 # the panel claims the tray selection just after it maps
fi

export QT_QPA_PLATFORM=xcb
"$@"
