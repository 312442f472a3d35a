#!/usr/bin/env bash
# Installs the Debian packages the build, the program and its tests need, when any is missing.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
    libssl-dev libsqlite3-dev libblkid-dev libargon2-dev libxcb1-dev libxcb-keysyms1-dev
    breeze-icon-theme
    xvfb xauth xdotool x11-utils x11-apps appstream openssl sqlite3 e2fsprogs dosfstools clang libclang-rt-dev
    mount util-linux coreutils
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
