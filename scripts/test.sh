#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (also what CI runs).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
# One at a time: the burn and abort tests time real writes.
ctest --test-dir build --output-on-failure --timeout 900

# Every suite again under AddressSanitizer (leaks included) and UBSan: the model's ownership
# rules, the burn's threads, the windows' lifetimes and the recording library's pointer work.
# Every test folder is built (QUENDA_ONLY_TEST_DIRS empty), new ones included.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENDA_SANITIZE=ON \
    -DQUENDA_BUILD_BENCH=OFF -DQUENDA_ONLY_TEST_DIRS=
cmake --build build-asan -j "$jobs"
# Leak reports are suppressed only inside outside libraries, each with its reason (see the file).
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# In parallel: the tests wait on conditions, never on fixed times, so a busy machine only makes
# them slower. The slowest, the 5 GiB image, takes about four minutes here.
ctest --test-dir build-asan --output-on-failure --timeout 1800 -j "$jobs"
