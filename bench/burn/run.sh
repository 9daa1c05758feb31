#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Usage: bench/burn/run.sh BUILD_DIR [WORK_DIR]
# Builds recorder_bench's tree (one 1 GiB file; 20,000 small files in 200 folders) and burns it
# through the engine's BurnData (quenda_burn_bench), beside the same burn by direct library calls
# in the same program and beside recorder_bench, onto the image recorder and a virtual recorder.
# The contenders take turns; each run starts on freshly primed memory and ends with sync (inside
# the program for quenda_burn_bench, whose "burn s" is the burn plus that sync; recorder_bench is
# timed by its wall time with the sync, its "burn s" is its own time without it; "cpu s" is the
# program's CPU time in the burn, steadier on a loaded machine). RUNS times each (default 3),
# medians shown. Then the status-poll tick. Deletes its data.
set -eu
build=$(realpath "$1")
work=${2:-/tmp/quenda-burn-bench}
runs=${RUNS:-3}
bench="$build/bench/burn/quenda_burn_bench"
library="$build/bench/recorder/recorder_bench"
[ -x "$bench" ] && [ -x "$library" ] ||
    { echo "build them first: ninja -C $build quenda_burn_bench recorder_bench" >&2; exit 1; }
rm -rf "$work"; mkdir -p "$work/tree/big" "$work/tree/small"
head -c 1073741824 /dev/urandom > "$work/tree/big/large.bin"
i=0
while [ $i -lt 200 ]; do
    mkdir -p "$work/tree/small/d$i"
    j=0
    while [ $j -lt 100 ]; do
        head -c $(( (i * 100 + j) % 8192 + 512 )) /dev/urandom > "$work/tree/small/d$i/f$j.dat"
        j=$((j + 1))
    done
    i=$((i + 1))
done
bytes=$(du -sb "$work/tree" | cut -f1)
sync; cat "$work/tree/big/large.bin" > /dev/null # warm cache for every contender alike

# As in bench/recorder/run.sh: every contender starts on memory the host has just handed out.
prime() {
    dd if=/dev/zero of="$work/prime" bs=1M count=$((bytes / 1048576 + 256)) status=none
    rm -f "$work/prime"
}

measure() { # name command...
    name=$1; shift
    prime
    /usr/bin/time -v -o "$work/time.txt" sh -c "$* && sync" > "$work/out.txt" 2>&1 || { echo "$name failed" >&2; cat "$work/out.txt" >&2; }
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    secs=$(echo "$wall" | awk -F: '{ if (NF == 3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
    burn=$(awk '/^result/ { gsub(",", "", $3); print $3 }' "$work/out.txt")
    cpu=$(awk '/^result/ { print $6 }' "$work/out.txt")
    echo "$name $secs $rss ${burn:-$secs} ${cpu:-0}"
    rm -rf "$work/out.iso" "$work/disc.img"
}

{
    n=0
    while [ $n -lt "$runs" ]; do
        measure recorder_bench "'$library' '$work/tree' '$work/out.iso'"
        measure image:library "'$bench' '$work/tree' '$work/out.iso' library"
        measure image:BurnData "'$bench' '$work/tree' '$work/out.iso'"
        measure virtual:library "'$bench' '$work/tree' '$work/disc.img' virtual library"
        measure virtual:BurnData "'$bench' '$work/tree' '$work/disc.img' virtual"
        n=$((n + 1))
    done
} > "$work/results.txt"

echo "median of $runs runs, $(uptime)"
echo "library: direct library calls in quenda_burn_bench (same process, handle and flags as BurnData)"
# Medians: "name wall" lines, then "name burn" lines, then "name cpu" lines.
for col in 2 4 5; do
    sort -k1,1 -k${col},${col}n "$work/results.txt" |
        awk -v col=$col -v runs="$runs" '{ count[$1]++; if (count[$1] == int((runs + 1) / 2)) print $1, $col }'
done > "$work/medians.txt"
awk -v bytes="$bytes" '
    FILENAME == ARGV[1] {
        k = seen[$1]++;
        if (k == 0) wall[$1] = $2; else if (k == 1) burn[$1] = $2; else cpu[$1] = $2;
        next
    }
    { if ($3 > rss[$1]) rss[$1] = $3 }
    END {
        names = split("recorder_bench image:library image:BurnData virtual:library virtual:BurnData", order, " ");
        printf "%-18s %8s %8s %8s %9s %12s\n", "contender", "wall s", "burn s", "cpu s", "MB/s", "peak KiB";
        for (i = 1; i <= names; i++) {
            n = order[i]; s = burn[n] > 0 ? burn[n] : 0.001;
            printf "%-18s %8.2f %8.2f %8.3f %9.1f %12d\n", n, wall[n], burn[n], cpu[n], bytes / s / 1e6, rss[n];
        }
        printf "BurnData / library, image recorder:   %.3f (cpu %.3f)\n", burn["image:BurnData"] / burn["image:library"],
            cpu["image:BurnData"] / cpu["image:library"];
        printf "BurnData / library, virtual recorder: %.3f (cpu %.3f)\n",
            burn["virtual:BurnData"] / burn["virtual:library"], cpu["virtual:BurnData"] / cpu["virtual:library"];
        printf "BurnData / recorder_bench, wall (ours also starts the engine and builds the project): %.3f\n", wall["image:BurnData"] / wall["recorder_bench"];
    }' "$work/medians.txt" "$work/results.txt"
"$bench" poll 2>/dev/null
[ -z "${RESULTS:-}" ] || cp "$work/results.txt" "$RESULTS" # every run, for a closer look
rm -rf "$work"
