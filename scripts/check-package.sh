#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from a clean copy of the tree, checks it with lintian and its file
# list, validates the desktop files, and (as root or with sudo) installs it, starts the installed
# program briefly and removes it again. The package lands in build-package/.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

./scripts/setup.sh

fail() {
    echo "check-package: $*" >&2
    exit 1
}

echo "== desktop files"
desktop-file-validate data/desktop/de.quenda.Quenda.desktop
appstreamcli validate --no-net data/desktop/de.quenda.Quenda.metainfo.xml
xmllint --noout data/desktop/de.quenda.Quenda.mime.xml data/desktop/de.quenda.Quenda.svg
# update-mime-database reports a bad type on its output but still ends with 0.
mimetest=$(mktemp -d)
mkdir -p "$mimetest/mime/packages"
cp data/desktop/de.quenda.Quenda.mime.xml "$mimetest/mime/packages/"
mimeerrors=$(XDG_DATA_DIRS="$mimetest" update-mime-database "$mimetest/mime" 2>&1)
rm -rf "$mimetest"
[ -z "$mimeerrors" ] || fail "the MIME type does not compile: $mimeerrors"

# The files git knows (committed or not, ignored ones left out), so nothing built in this tree
# reaches the package.
out="$top/build-package"
src="$out/quenda"
rm -rf "$out"
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$src"

echo "== dpkg-buildpackage"
if [ -d /usr/lib/ccache ]; then export PATH="/usr/lib/ccache:$PATH"; fi
start=$(date +%s)
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -b -us -uc)
echo "package built in $(($(date +%s) - start)) s"

shopt -s nullglob
debs=("$out"/quenda_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one quenda_*.deb in $out, found ${#debs[@]}"
deb=${debs[0]}

echo "== lintian $deb"
lintian --fail-on error --info "$deb"

echo "== contents"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in \
    ./usr/bin/quenda \
    ./usr/lib/quenda/libNeroAPI.so \
    ./etc/quenda/registry.ini \
    ./usr/share/quenda/XML/EventMessages.xml \
    ./usr/share/applications/de.quenda.Quenda.desktop \
    ./usr/share/mime/packages/de.quenda.Quenda.xml \
    ./usr/share/icons/hicolor/scalable/apps/de.quenda.Quenda.svg \
    ./usr/share/metainfo/de.quenda.Quenda.metainfo.xml \
    ./usr/share/man/man1/quenda.1.gz \
    ./usr/share/doc/quenda/copyright; do
    grep -qxF "$path" <<<"$contents" || fail "$path is missing from the package"
    echo "ok  $path"
done
registry=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./etc/quenda/registry.ini)
grep -qxF 'NeroAPI=/usr/lib/quenda' <<<"$registry" || fail "registry.ini does not name /usr/lib/quenda: $registry"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    if ! sudo -n true 2>/dev/null; then
        echo "== install test skipped: needs root or sudo"
        exit 0
    fi
    sudo_cmd=(sudo)
fi
if dpkg-query -W -f='${Status}' quenda 2>/dev/null | grep -q 'install ok installed'; then
    echo "== install test skipped: a quenda package is installed already and stays untouched"
    exit 0
fi

echo "== install test"
export DEBIAN_FRONTEND=noninteractive
trap '"${sudo_cmd[@]}" apt-get purge -y -qq quenda >/dev/null || true' EXIT
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$deb"
[ -e /usr/share/mime/application/x-quenda-project.xml ] || fail "the MIME type was not registered"
[ "$(/usr/bin/quenda --version)" = "Quenda 0.1.0" ] || fail "quenda --version"

# Started without a display, the installed program must load the installed library and keep
# running until it is stopped; an early end means it could not start.
scratch=$(mktemp -d)
XDG_CONFIG_HOME="$scratch" XDG_RUNTIME_DIR="$scratch" QT_QPA_PLATFORM=offscreen \
    /usr/bin/quenda >"$scratch/output" 2>&1 &
pid=$!
loaded=no
for _ in $(seq 50); do
    grep -q /usr/lib/quenda/libNeroAPI.so "/proc/$pid/maps" 2>/dev/null && loaded=yes
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
running=no
kill -0 "$pid" 2>/dev/null && running=yes && kill "$pid"
status=0
wait "$pid" || status=$?
cat "$scratch/output"
rm -rf "$scratch"
[ "$running" = yes ] || fail "the installed quenda ended on its own with status $status"
[ "$loaded" = yes ] || fail "the installed quenda did not load /usr/lib/quenda/libNeroAPI.so"
echo "installed quenda ran until stopped"

"${sudo_cmd[@]}" apt-get purge -y -qq quenda
trap - EXIT
echo "check-package: all good ($deb)"
