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

# The model's ownership rules (tree nodes, undo history) under AddressSanitizer and UBSan.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENDA_SANITIZE=ON \
    -DQUENDA_BUILD_BENCH=OFF -DQUENDA_ONLY_TEST_DIRS=model
cmake --build build-asan -j "$jobs" --target quenda_model_tests
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"
