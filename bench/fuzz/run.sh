#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer harnesses (clang, own build folder) and runs each for the given seconds
# with its seed corpus. Exits non-zero when any harness found a crash, hang, leak or sanitizer
# report; the input that caused it is kept in the build folder's findings/.
#
#   bench/fuzz/run.sh [seconds-per-harness]     (default 60)
#   QUENDA_FUZZ_BUILD=dir   build folder (default build-fuzz)
#   QUENDA_FUZZ_ONLY=name   run only that harness (e.g. fuzz_project_file)
set -uo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
build=${QUENDA_FUZZ_BUILD:-build-fuzz}
here=bench/fuzz
harnesses=(fuzz_project_file fuzz_user_settings fuzz_event_messages fuzz_session_import)
if [ -n "${QUENDA_FUZZ_ONLY:-}" ]; then harnesses=("$QUENDA_FUZZ_ONLY"); fi

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DQUENDA_FUZZ=ON -DQUENDA_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null || exit 2
cmake --build "$build" -j"$(nproc)" --target "${harnesses[@]}" >"$build/fuzz-build.log" 2>&1 || {
    tail -40 "$build/fuzz-build.log"
    exit 2
}

# Seed corpora: the tests' fixtures, the shipped event messages, a settings file, and small
# discs made by independent tools (two ISO 9660 sessions, pure UDF, a UDF/ISO 9660 bridge).
corpus=$build/fuzz-corpus
findings=$build/findings
mkdir -p "$findings"
seeds_of() { echo "$corpus/seeds-$1"; }
make_seeds() {
    local dir
    dir=$(seeds_of fuzz_project_file) && mkdir -p "$dir" && cp tests/model/fixtures/*.qpr "$dir/"
    dir=$(seeds_of fuzz_user_settings) && mkdir -p "$dir" && cp "$here/seeds/UserSettings.xml" "$dir/"
    dir=$(seeds_of fuzz_event_messages) && mkdir -p "$dir" && cp data/XML/EventMessages.xml "$dir/"
    dir=$(seeds_of fuzz_session_import)
    if [ ! -s "$dir/two-sessions.iso" ]; then
        mkdir -p "$dir"
        local tmp
        tmp=$(mktemp -d)
        echo eins >"$tmp/eins.txt"
        echo zwei >"$tmp/zwei.txt"
        mkdir "$tmp/ordner" && echo drei >"$tmp/ordner/drei.txt"
        xorriso -outdev "stdio:$dir/one-session.iso" -padding 0 -volid EINS -joliet on \
            -map "$tmp/eins.txt" /eins.txt -map "$tmp/ordner" /ordner -commit >/dev/null 2>&1
        xorriso -outdev "stdio:$dir/two-sessions.iso" -volid EINS -map "$tmp/eins.txt" /eins.txt \
            -commit >/dev/null 2>&1
        xorriso -dev "stdio:$dir/two-sessions.iso" -volid ZWEI -map "$tmp/zwei.txt" /zwei.txt \
            -commit >/dev/null 2>&1
        truncate -s 0 "$dir/pure.udf"
        mkudffs --media-type=hd --blocksize=2048 --label=UDF "$dir/pure.udf" 300 >/dev/null 2>&1
        genisoimage -quiet -udf -V BRUECKE -o "$dir/bridge.iso" "$tmp" >/dev/null 2>&1
        rm -rf "$tmp"
    fi
}
make_seeds

status=0
summary=()
for harness in "${harnesses[@]}"; do
    work=$corpus/$harness
    mkdir -p "$work"
    log=$build/$harness.log
    dict=()
    if [ "$harness" != fuzz_session_import ]; then dict=(-dict="$here/xml.dict"); fi
    echo "== $harness: ${seconds}s"
    "$build/bench/fuzz/$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$findings/$harness-" "${dict[@]}" \
        "$work" "$(seeds_of "$harness")" >"$log" 2>&1
    rc=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    done_line=$(grep -E '^Done [0-9]+ runs' "$log" | tail -1)
    finding=$(grep -E '^(==[0-9]+==ERROR|SUMMARY:|ALARM: working on the last Unit|.*runtime error:|artifact_prefix=.*Test unit written)' "$log" | head -3)
    if [ $rc -ne 0 ] || [ -n "$finding" ]; then
        status=1
        result="FINDING (exit $rc)"
        echo "$finding"
        grep -E 'Test unit written to' "$log" | tail -1
    else
        result="nothing found"
    fi
    echo "   ${done_line:-no final line} executions=${runs:-?} -> $result (log: $log)"
    summary+=("$(printf '%-22s executions %-9s %s' "$harness" "${runs:-?}" "$result")")
done
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
