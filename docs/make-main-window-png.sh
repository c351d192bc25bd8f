#!/usr/bin/env bash
# Makes docs/main-window.png and docs/main-window-en.png: the main window under Xvfb, in Chinese
# and in English, reading a few registers of the simulated module, with its Chinese texts
# rendered by the CJK fonts that test.sh installs (fonts-arphic-uming, fonts-noto-cjk; also
# xvfb and xauth).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target main_window_screenshot tqm8lk-sim -j"$(nproc 2>/dev/null || echo 2)"

# A private home: the run must not touch the user's settings of the tool.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
for lang in zh en; do
    out=docs/main-window.png
    [ "$lang" = zh ] || out=docs/main-window-$lang.png
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/runtime" \
        QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
        "$build/tests/app/main_window_screenshot" "$build/sim/tqm8lk-sim" "$out" "$lang"
done
