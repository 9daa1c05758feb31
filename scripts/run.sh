#!/usr/bin/env bash
# Installs what is missing, builds Quenda and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target quenda
exec ./build/app/quenda "$@"
