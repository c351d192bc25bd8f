#!/usr/bin/env bash
# Makes docs/bus-window.png: the bus window under Xvfb after the survey (in virtual time) of a
# simulated line with six modules, two of them on one address and one at 19200 8O1, with the
# CJK fonts that test.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target bus_window_screenshot -j"$(nproc 2>/dev/null || echo 2)"

# A private home: the run must not touch the user's settings of the tool.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" \
    QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
    "$build/tests/app/bus_window_screenshot" docs/bus-window.png
