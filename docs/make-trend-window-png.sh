#!/usr/bin/env bash
# Makes docs/trend-window.png: the temperature trend window under Xvfb, drawing an hour of the
# simulated module's drifting temperature (auto-send once a second, in virtual time, with two
# minutes of sensor error), with the CJK fonts that test.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=docs/screenshot-common.sh
. docs/screenshot-common.sh

build_targets trend_window_screenshot
on_xvfb "$build/tests/app/trend_window_screenshot" docs/trend-window.png
