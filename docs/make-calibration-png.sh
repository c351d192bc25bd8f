#!/usr/bin/env bash
# Makes docs/calibration-window.png and docs/calibration-certificate.png: the window 校准 under
# Xvfb after calibrating the simulated module (it reads 1.3 degrees high, with noise; in virtual
# time), and the certificate's page, with the CJK fonts that test.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target calibration_window_screenshot -j"$(nproc 2>/dev/null || echo 2)"

# A private home: the run must not touch the user's settings of the tool.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" \
    QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
    "$build/tests/app/calibration_window_screenshot" docs/calibration-window.png \
    docs/calibration-certificate.png
