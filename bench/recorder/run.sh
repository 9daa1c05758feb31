#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: bench/recorder/run.sh [BUILD_DIR [WORK_DIR]]   (defaults: ./build next to the sources,
# /tmp/quenda-bench)
# Builds a tree (one 1 GiB file; 20,000 small files in 200 folders), then writes it to an image
# with the recording library as ISO 9660 + Rock Ridge + Joliet (image recorder, and a virtual
# recorder), as UDF and as the UDF/ISO bridge, with xorriso, genisoimage and genisoimage -udf
# (the only other UDF writer here), and copies it with cat (all files into one file: the floor)
# and cp, each timed with /usr/bin/time -v (wall time, peak memory). Every timed run ends with
# sync, so every contender's data has reached the disk. Each runs RUNS times (default 3); the
# table shows the median time, MB/s of the tree's bytes, the largest peak and the rate relative
# to the library's ISO image (the goal for udf and bridge: 0.90 or more). RESULTS=FILE keeps
# every run; BIG_MIB and FOLDERS (100 files each) make the tree smaller for a quick look or a
# profile. Deletes its data.
set -eu
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-$here/../../build}")
work=${2:-/tmp/quenda-bench}
runs=${RUNS:-3}
big=${BIG_MIB:-1024}
folders=${FOLDERS:-200}
bench="$build/bench/recorder/recorder_bench"
[ -x "$bench" ] || { echo "build recorder_bench first: cmake --build $build --target recorder_bench" >&2; exit 1; }
rm -rf "$work"; mkdir -p "$work/tree/big" "$work/tree/small"
trap 'rm -rf "$work"' EXIT
head -c $((big * 1048576)) /dev/urandom > "$work/tree/big/large.bin"
i=0
while [ $i -lt "$folders" ]; do
    mkdir -p "$work/tree/small/d$i"
    j=0
    while [ $j -lt 100 ]; do
        head -c $(( (i * 100 + j) % 8192 + 512 )) /dev/urandom > "$work/tree/small/d$i/f$j.dat"
        j=$((j + 1))
    done
    i=$((i + 1))
done
bytes=$(du -sb "$work/tree" | cut -f1)
sync; find "$work/tree" -type f -exec cat {} + > /dev/null # warm cache for every contender alike

# A virtual machine may hand memory that stayed free for a moment back to its host; touching
# such pages again costs several times a normal page-cache write. Writing and deleting as much
# data as a contender writes, right before it starts, gives every run the same fresh memory.
prime() {
    dd if=/dev/zero of="$work/prime" bs=1M count=$((bytes / 1048576 + 256)) status=none
    rm -f "$work/prime"
}

measure() { # name command...
    name=$1; shift
    n=0
    while [ $n -lt "$runs" ]; do
        prime
        /usr/bin/time -v -o "$work/time.txt" sh -c "$* && sync" > /dev/null 2>&1 || { echo "$name failed" >&2; }
        wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
        rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
        secs=$(echo "$wall" | awk -F: '{ if (NF == 3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
        echo "$name $secs $rss"
        rm -rf "$work/out.iso" "$work/disc.img" "$work/copy"
        n=$((n + 1))
    done
}

uptime > "$work/load.txt"
{
    measure iso "$bench '$work/tree' '$work/out.iso'"
    measure udf "$bench '$work/tree' '$work/out.iso' udf"
    measure bridge "$bench '$work/tree' '$work/out.iso' udf-iso"
    measure virtual "$bench '$work/tree' '$work/disc.img' virtual"
    measure xorriso "xorriso -as mkisofs -R -J -quiet -o '$work/out.iso' '$work/tree'"
    measure genisoimage "genisoimage -R -J -quiet -o '$work/out.iso' '$work/tree'"
    measure genisoimage-udf "genisoimage -udf -R -J -quiet -o '$work/out.iso' '$work/tree'"
    measure cat "find '$work/tree' -type f -exec cat {} + > '$work/out.iso'"
    measure cp "cp -r '$work/tree' '$work/copy'"
} > "$work/results.txt"
uptime >> "$work/load.txt"

echo "tree: $bytes bytes; median of $runs runs; iso/udf/bridge: the library's image recorder,"
echo "virtual: its virtual recorder (libburn stdio drive); /iso: rate relative to the library's ISO"
sed 's/^/load: /' "$work/load.txt"
sort -k1,1 -k2,2n "$work/results.txt" | awk -v bytes="$bytes" -v runs="$runs" '
    BEGIN { names = split("iso udf bridge virtual xorriso genisoimage genisoimage-udf cat cp", order, " ") }
    {
        count[$1]++;
        if (count[$1] == int((runs + 1) / 2)) secs[$1] = $2;
        if ($3 > rss[$1]) rss[$1] = $3;
    }
    END {
        printf "%-16s %8s %9s %12s %8s\n", "writer", "seconds", "MB/s", "peak KiB", "/iso";
        for (i = 1; i <= names; i++) {
            n = order[i]; s = secs[n] > 0 ? secs[n] : 0.001;
            printf "%-16s %8.2f %9.1f %12d %8.2f\n", n, s, bytes / s / 1e6, rss[n], secs["iso"] / s;
        }
    }'
[ -z "${RESULTS:-}" ] || cp "$work/results.txt" "$RESULTS" # every run, for a closer look
