#!/usr/bin/env bash
# Makes docs/main-window.png and docs/main-window-en.png: the main window under Xvfb, in Chinese
# and in English, reading a few registers of the simulated module, with its Chinese texts
# rendered by the CJK fonts that test.sh installs (fonts-arphic-uming, fonts-noto-cjk; also
# xvfb and xauth).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=docs/screenshot-common.sh
. docs/screenshot-common.sh

build_targets main_window_screenshot tqm8lk-sim
for lang in zh en; do
    out=docs/main-window.png
    [ "$lang" = zh ] || out=docs/main-window-$lang.png
    on_xvfb "$build/tests/app/main_window_screenshot" "$build/sim/tqm8lk-sim" "$out" "$lang"
done
