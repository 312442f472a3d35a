#!/usr/bin/env bash
# Copies the flag pictures of the language window from Debian's famfamfam-flag-png package (public
# domain) into resources/flags under the names the window asks for. Run by hand when the set changes;
# the pictures are kept in the repository. The window pads them to 16 x 16.
set -euo pipefail
src=/usr/share/flags/countries/16x11
dest="$(cd "$(dirname "$0")/.." && pwd)/resources/flags"
if [ ! -d "$src" ]; then
    echo "Install famfamfam-flag-png first (apt-get install famfamfam-flag-png)." >&2
    exit 1
fi
mkdir -p "$dest"
# picture name = file of the set
pairs="english=gb de=de fr=fr tr=tr al=al sa=sa bg=bg cn=cn tw=tw cz=cz nl=nl fi=fi gr=gr il=il hu=hu
it=it jp=jp kr=kr ir=ir pl=pl br=br pt=pt ro=ro ru=ru si=si es=es se=se ua=ua vi=vn sk=sk no=no
ca=catalonia in=in us=us"
for pair in $pairs; do
    cp "$src/${pair#*=}.png" "$dest/${pair%%=*}.png"
done
