#!/usr/bin/env bash
# Validates the files a Linux desktop reads from the install: the desktop entry with
# desktop-file-validate, the AppStream metainfo with appstreamcli (offline). Exit code 77 (a skip
# for ctest) when a validator is missing.
#   tools/validate-desktop-files.sh FOLDER   (the build's desktop/ folder, or share/ of an install)
set -euo pipefail
folder=${1:?usage: validate-desktop-files.sh FOLDER}
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (tools/install-deps.sh)"; exit 77; }
done
mapfile -t entries < <(find "$folder" -name '*.desktop' | sort)
mapfile -t metainfo < <(find "$folder" -name '*.metainfo.xml' | sort)
if ((${#entries[@]} == 0 || ${#metainfo[@]} == 0)); then
    echo "no desktop entry or metainfo file under $folder" >&2
    exit 1
fi
status=0
for f in "${entries[@]}"; do
    # Warnings count: a desktop shows an entry with hints as it shows a broken one.
    out=$(desktop-file-validate "$f" 2>&1) || status=1
    [ -z "$out" ] || { echo "$out"; status=1; }
done
for f in "${metainfo[@]}"; do
    appstreamcli validate --no-net --pedantic "$f" || status=1
done
exit $status
