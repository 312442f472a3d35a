#!/usr/bin/env bash
# Saves a PNG of every window of the program in the light and the dark look into a folder
# (default build/window-pictures), under Xvfb. A language file name as second argument shows the
# windows in that language (for example German.lang.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/window-pictures}"
language="${2:-}"
[ -x build/tools/screenshots/murkvane-screenshots ] || cmake --build build --target murkvane-screenshots murkvane murkvane_languages
mkdir -p "$out"
# Xvfb picks a free display and writes its number once it takes connections (no reset when its
# last client goes).
number=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$number" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$number"' EXIT
until [ -s "$number" ]; do
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
DISPLAY=":$(cat "$number")" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: \
    build/tools/screenshots/murkvane-screenshots "$out" "$PWD/build/murkvane" $language
