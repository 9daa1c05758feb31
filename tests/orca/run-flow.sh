#!/bin/bash
# run-flow.sh QUENDA FLOW.keys OUTDIR
# Hears one task flow of QUENDA through the Orca screen reader: prepares virtual recorders, a
# folder of files and an image file in a private folder, replays FLOW.keys (its "wait" steps
# are the expectations) and leaves the transcript and Orca's log in OUTDIR. In a key script
# @WORK@ stands for the private folder, @SRC@ for the folder of files and @BIG@ for a folder
# with one large file (for the paced recorder «Langsame CD»).
# Exit: 0 every expectation heard; 1 one was not (the transcript is printed); 77 the screen
# reader or its parts are not installed (scripts/setup.sh installs them); else a harness error.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 3 ] || { echo "usage: $0 QUENDA FLOW.keys OUTDIR" >&2; exit 2; }
quenda=$(realpath "$1") flow=$(realpath "$2") outdir=$3
name=$(basename "$flow" .keys)

for tool in orca Xvfb openbox dbus-daemon xdotool speech-dispatcher localedef \
            /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed" >&2; exit 77; }
done
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    { echo "skipped: python3-gi with Atspi is not installed" >&2; exit 77; }

mkdir -p "$outdir"
work=$(mktemp -d -t quenda-orca.XXXXXX) || exit 5
trap 'rm -rf "$work"' EXIT

# A fresh private folder for each attempt: a flow burns and erases its discs.
prepare() {
    rm -rf "${work:?}"/*
    mkdir -p "$work/src/ordner"
    echo alpha >"$work/src/alpha.txt"
    head -c 3000 /dev/zero | tr '\0' b >"$work/src/beta.bin"
    echo gamma >"$work/src/gamma.txt"
    echo inner >"$work/src/ordner/inner.txt"
    : >"$work/dvd.img"
    : >"$work/cd.img"
    : >"$work/slow.img"
    # a file for a burn of about 80 s on the paced recorder (CD 1x: 150 KiB/s)
    mkdir -p "$work/gross"
    head -c 12000000 /dev/zero >"$work/gross/gross.bin"
    if command -v xorriso >/dev/null; then
        xorriso -as mkisofs -quiet -V BILD -o "$work/bild.iso" "$work/src" 2>/dev/null
    fi
    sed -e "s#@WORK@#$work#g" -e "s#@SRC@#$work/src#g" -e "s#@BIG@#$work/gross#g" "$flow" >"$work/$name.keys"
}

# Locales made once per machine and user, outside the private folder.
export ORCA_TRANSCRIPT_LOCALES=${ORCA_TRANSCRIPT_LOCALES:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quenda-orca/locale}
# Orca works through its events one at a time: on a machine busy with other work an expectation
# can be missed once (seen: an Alt+letter taken by the menu bar while the window was still being
# activated). A flow not heard is heard once more from the start; both transcripts are kept, and
# a flow that fails twice fails.
for attempt in 1 2; do
    prepare
    out="$outdir/$name.txt"
    [ $attempt -eq 1 ] || out="$outdir/$name.retry.txt"
    "$HERE/orca-run.sh" -x -t 60 -q 800 -m 20 -w 30 -T 1 \
        -e "QUENDA_VIRTUAL_RECORDERS=Virtueller Brenner=$work/dvd.img,dvd;Virtuelle CD=$work/cd.img,cd;Langsame CD=$work/slow.img,cd,1x" \
        -k "$work/$name.keys" -o "$out" -- "$quenda"
    rc=$?
    [ $rc -eq 0 ] && break
    cat "$out" 2>/dev/null
    grep -n "TIMEOUT" "$out" >&2
    [ $rc -eq 1 ] || break
    echo "[run-flow] $name: an expectation was not heard (attempt $attempt of 2)" >&2
done
exit $rc
