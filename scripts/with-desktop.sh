#!/usr/bin/env bash
# Runs a command on a private X desktop as a user would have one: Xvfb
# (1280x800, 96 DPI), the openbox window manager and a tint2 panel at the
# bottom with a task list and a notification area. With
# CLIPSNARE_DESKTOP_PANEL=0 there is no panel: a desktop without a
# notification area. The command's exit status is the script's.
#
#   scripts/with-desktop.sh COMMAND [ARGUMENTS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${CLIPSNARE_DESKTOP_UP:-}" ]; then
  exec env CLIPSNARE_DESKTOP_UP=1 xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96 -nolisten tcp" "$0" "$@"
fi

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
panel=
if [ "${CLIPSNARE_DESKTOP_PANEL:-1}" != 0 ]; then
  tint2 -c "$here/../tests/desktop/tint2rc" >/dev/null 2>&1 &
  panel=$!
fi
trap 'kill $panel $wm 2>/dev/null || true' EXIT

# Wait until the window manager has taken the screen and the panel's
# notification area is there to take tray icons.
for _ in $(seq 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
     { [ -z "$panel" ] || xwininfo -root -tree 2>/dev/null | grep -q '"tint2"'; }; then
    break
  fi
  sleep 0.1
done
sleep 0.5 # the panel claims the tray selection just after it maps

export QT_QPA_PLATFORM=xcb
"$@"
