#!/usr/bin/env bash
# Installs the Debian packages the build, the program and its tests need, when any is missing.
set -euo pipefail
packages=(
    # the build
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    libssl-dev libsqlite3-dev libblkid-dev libargon2-dev libxcb1-dev libxcb-keysyms1-dev
    # the program at run time: the X11 platform plugin, the SVG icon, the icons of both looks
    qt6-qpa-plugins libqt6svg6 breeze-icon-theme
    # the tests: a display and its keyboard (end-to-end), session buses of their own (desktop
    # signals, the theme portal), the desktop entry and metainfo validators, a TLS server and
    # certificate (feedback), the SQLite shell (records seen from outside), file systems on loop
    # devices (volume serials and labels), dropping privileges (the hostile-user suite)
    xvfb xdotool dbus-daemon dbus-bin desktop-file-utils appstream openssl sqlite3
    e2fsprogs dosfstools mount util-linux
    # the fuzz targets (libFuzzer)
    clang libclang-rt-dev
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
