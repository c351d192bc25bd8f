# shellcheck shell=bash
# What the scripts that make the documentation's pictures share (sourced by docs/make-*-png.sh
# from the repository's top): the build directory, the programs built, and each run under Xvfb
# in a private home (the run must not touch the user's settings of the tool), at 1280x1024 and
# 96 dpi with the CJK fonts that test.sh installs (fonts-arphic-uming, fonts-noto-cjk; also xvfb
# and xauth).
#   build_targets TARGET...   builds them in "$build"
#   on_xvfb PROGRAM ARG...    runs a program under Xvfb in the private home

build=${BUILD_DIR:-build}

build_targets() {
    cmake -S . -B "$build" >/dev/null
    cmake --build "$build" --target "$@" -j"$(nproc 2>/dev/null || echo 2)"
}

screenshot_home=$(mktemp -d)
trap 'rm -rf "$screenshot_home"' EXIT
mkdir -m 700 "$screenshot_home/runtime"

on_xvfb() {
    HOME="$screenshot_home" XDG_CONFIG_HOME="$screenshot_home/.config" \
        XDG_RUNTIME_DIR="$screenshot_home/runtime" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$@"
}
