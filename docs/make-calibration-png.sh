#!/usr/bin/env bash
# Makes docs/calibration-window.png and docs/calibration-certificate.png: the window 校准 under
# Xvfb after calibrating the simulated module (it reads 1.3 degrees high, with noise; in virtual
# time), and the certificate's page, with the CJK fonts that test.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=docs/screenshot-common.sh
. docs/screenshot-common.sh

build_targets calibration_window_screenshot
on_xvfb "$build/tests/app/calibration_window_screenshot" docs/calibration-window.png \
    docs/calibration-certificate.png
