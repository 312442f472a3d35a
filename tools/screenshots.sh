#!/usr/bin/env bash
# Makes the README's pictures from the installed program under Xvfb: the login window (first run),
# the main window with locked and unlocked rows in the light and the dark look, and the recovery
# window. (The start-up time is bench_startup's.)
#   tools/screenshots.sh [BUILD-DIR]     (default: build; run tools/build.sh first)
# The pictures go to docs/screenshots/. Nothing outside a temporary folder is touched: the program
# runs on a machine folder, drives and home of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
grab=$build/tests/e2e/grabscreen
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (tools/install-deps.sh)" >&2; exit 1; }
done
[ -x "$grab" ] || { echo "$grab is missing: build the project first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
program_pids=()
cleanup() {
    for pid in "${program_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The installed layout.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
program=$work/prefix/bin/murkvane
reg=$work/prefix/bin/murkvane-reg

# A machine of its own: C: holds the home, D: the user's data.
mkdir -p "$work/machine" "$work/c/home/.local/share" "$work/d/Photos/2025" "$work/d/Documents"
printf 'C: %s\nD: %s serial=0A1B2C3D label=DATA\n' "$work/c" "$work/d" >"$work/machine/drives"
for f in Photos/2025/beach.jpg Photos/2025/hike.jpg Documents/letter.odt; do
    head -c 4096 /dev/urandom >"$work/d/$f"
done
# Xvfb picks a free display and writes its number once it takes connections; -noreset keeps it
# from resetting whenever its last client goes (a program connecting then would abort).
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
until [ -s "$work/display" ]; do
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: MURKVANE_NO_ELEVATION=1
export MURKVANE_MACHINE_DIR=$work/machine HOME=$work/c/home XDG_DATA_HOME=$work/c/home/.local/share
export XDG_CONFIG_HOME=$work/c/home/.config XDG_STATE_HOME=$work/c/home/.local/state

title='^BREVLON - Murkvane$'
window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
wait_window() {
    local id=
    for _ in $(seq 300); do id=$(window "$1") && [ -n "$id" ] && { echo "$id"; return; }; sleep 0.05; done
    echo "no window $1" >&2
    exit 1
}
start() { "$program" >>"$work/program.log" 2>&1 & program_pids+=($!); }
stop() { for pid in "${program_pids[@]}"; do kill "$pid" 2>/dev/null || true; done; program_pids=(); sleep 0.5; }
main_window() { # the main window is wider than the 475 pixels of the login window
    for id in $(xdotool search --onlyvisible --name "$title" 2>/dev/null); do
        width=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed -n 's/^WIDTH=//p')
        [ "${width:-0}" -gt 600 ] && { echo "$id"; return; }
    done
    return 1
}
wait_main() { for _ in $(seq 300); do main_window && return; sleep 0.05; done; echo "no main window" >&2; exit 1; }

out=$root/docs/screenshots
mkdir -p "$out"

# The login window, first run.
start
login=$(wait_window "$title")
sleep 0.5
"$grab" "$out/login.png" "$login"
xdotool windowfocus --sync "$login" key Return
xdotool windowfocus --sync "$(wait_window '^SUCCESS$')" key Return
wait_main >/dev/null
stop

# Rows in both states: a locked file (its record points into the vault), unlocked folders.
app='HKLM\Software\BREVLON\Murkvane'
"$reg" add "$app\\Folders" /v 'D:\Photos' /d '' /f >/dev/null
"$reg" add "$app\\Folders" /v 'D:\Documents' /d '' /f >/dev/null
"$reg" add "$app\\Files" /v 'D:\Documents\letter.odt' /d 'D:\BRVLNFLDRHD\1.db' /f >/dev/null
"$reg" add "$app\\Files" /v 'D:\Photos\2025\beach.jpg' /d '' /f >/dev/null
mkdir -p "$work/d/BRVLNFLDRHD" && mv "$work/d/Documents/letter.odt" "$work/d/BRVLNFLDRHD/1.db"
settings=$HOME/.local/share/BREVLON/Murkvane/settings.ini
for look in Light Dark; do
    printf '[Settings]\r\nVCL=%s\r\nWidth=820\r\nHeight=420\r\n' "$look" >"$settings"
    start
    id=$(wait_main)
    sleep 0.7
    "$grab" "$out/main-$(echo "$look" | tr 'A-Z' 'a-z').png" "$id"
    stop
done

# The two looks must differ: the same picture twice means the dark look was not applied.
if cmp -s "$out/main-light.png" "$out/main-dark.png"; then
    echo "the dark look did not apply: main-dark.png is the light picture" >&2
    exit 1
fi

# Starts the program to its main window, opens the menu bar's "File" and presses keys there.
menu_keys() {
    local id
    id=$(wait_main)
    xdotool windowfocus --sync "$id"
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove $((X + 19)) $((Y + 8)) click 1
    sleep 0.3
    xdotool key "$@"
}

# The recovery window, over a backup written at exit.
start
menu_keys Up Return # File > Exit: the backup is written
for _ in $(seq 100); do main_window >/dev/null || break; sleep 0.1; done
sleep 0.5
stop
start
menu_keys Left Left Down Down Down Down Right Down Return # Process > File Recovery > Recover Lost Files...
recovery=$(wait_window '^Recover Lost Files$')
sleep 0.7
"$grab" "$out/recovery.png" "$recovery"
stop
echo "pictures in $out"
