#!/usr/bin/env bash
# Installs the built package on this machine with apt-get (which pulls in what Depends names),
# runs the installed programs from /usr/bin (the window offscreen, with a private home and only
# listed ports, so no serial port is touched) and removes the package again. Uses sudo when not
# run as root; test.sh runs it after packaging/check.sh. It will not replace a tqm8lk package installed before.
#   packaging/install_check.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$(realpath "$build")/tqm8lk_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "install check: no $deb (run packaging/check.sh first)"; exit 1; }
if dpkg-query -W -f '${Status}' tqm8lk 2>/dev/null | grep -q 'install ok installed'; then
    echo "install check: a tqm8lk package is already installed here; remove it first"
    exit 1
fi

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

home=$(mktemp -d)
cleanup() {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q tqm8lk >/dev/null 2>&1 || true
    rm -rf "$home"
}
trap cleanup EXIT
fail() {
    echo "install check: $*"
    exit 1
}

as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$build/install.log" 2>&1 ||
    { tail -n 20 "$build/install.log"; fail "apt-get could not install $deb"; }
[ "$(dpkg-query -W -f '${Version}' tqm8lk)" = "$version" ] || fail "tqm8lk $version is not installed"

mkdir -p "$home/.config" "$home/runtime"
chmod 700 "$home/runtime"
installed() {
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen TQM8LK_ONLY_LISTED_PORTS=1 "$@"
}
installed /usr/bin/tqm8lk-cli --help >/dev/null || fail "/usr/bin/tqm8lk-cli --help failed"
installed /usr/bin/tqm8lk-sim --help >/dev/null || fail "/usr/bin/tqm8lk-sim --help failed"

# The window: still up after five seconds (timeout's 124), having said nothing on stderr but the
# offscreen platform's own remark that it cannot pass size hints to a window manager it lacks.
status=0
installed timeout 5 /usr/bin/tqm8lk >"$home/window.out" 2>"$home/window.err" || status=$?
said=$(grep -v '^This plugin does not support propagateSizeHints()$' "$home/window.err" || true)
[ "$status" -eq 124 ] || fail "the installed window ended with status $status: $(head -n 5 <<<"$said")"
[ -z "$said" ] || fail "the installed window wrote: $(head -n 5 <<<"$said")"

echo "install check: tqm8lk $version installed with apt-get, its programs ran from /usr/bin, removed"
