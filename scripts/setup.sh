#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quenda needs.
# Idempotent; run as root (or with sudo available) on Debian 12.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-translations-l10n qt6-qpa-plugins
    libqt6opengl6-dev
    libburn-dev libisofs-dev libisoburn-dev
    # tests
    libgtest-dev libgmock-dev
    # desktop files and the Debian package (scripts/check-package.sh)
    desktop-file-utils appstream libxml2-utils debhelper dpkg-dev lintian
    # independent readers of what we write
    xorriso genisoimage udftools python3-pycdlib p7zip-full libudfread-dev util-linux
    # accessibility checks and running the program under a virtual display
    xvfb dbus at-spi2-core python3-gi gir1.2-atspi-2.0 xdotool openbox
    # the screen reader the tests in tests/orca listen with, and its German speech
    orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng locales
    # sound back end for Qt Multimedia
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    # fuzzing (bench/fuzz/run.sh): clang with libFuzzer and the sanitizer runtimes
    clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
