#!/usr/bin/env bash
# Starts the TQM8LK tool beside a simulated module, for trying it with no module on the desk.
# Installs what the build needs (Debian 12), builds tqm8lk-sim and tqm8lk in ./build, starts the
# simulator as port COM1 of the tool, then the tool listing only its explicit ports (so no system
# serial port is ever opened), and stops the simulator when the tool exits.
#
#   ./run.sh [simulator options]     e.g. ./run.sh --baud 19200 --auto-send 5
#
# Simulator options: ./build/sim/tqm8lk-sim --help. While it runs, `kill -USR1 <pid>` (the pid
# is printed) switches the simulated module off and on, which opens its 2 s reset window.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
    libudev-dev  # udev's device events: the port list follows adapters plugged in and out
    libgl-dev fonts-arphic-uming fonts-noto-cjk
    # Qt Charts for the temperature trend; its CMake config needs Qt's OpenGL module.
    qt6-charts-dev libqt6opengl6-dev
    qt6-l10n-tools      # lrelease: the English translation
    qt6-tools-dev       # Qt6LinguistTools for CMake
    qt6-translations-l10n # Qt's own texts (file dialogs, OK / Cancel) in the Chinese window
    help2man            # the package's man pages; CMake looks for it when it configures
)

# shellcheck source=scripts/install-packages.sh
. scripts/install-packages.sh
install_packages "${PACKAGES[@]}"

JOBS=$(nproc 2>/dev/null || echo 2)
BUILD=build

echo "== building"
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTQM8LK_BUILD_TESTS=OFF -DTQM8LK_BUILD_BENCH=OFF >/dev/null
targets=(tqm8lk-sim)
have_tool=0
# Captured first: grep -q stops reading early, which pipefail would count as a failure.
target_list=$(cmake --build "$BUILD" --target help 2>/dev/null || true)
if grep -qE '^\.\.\. tqm8lk( |$)' <<<"$target_list"; then
    targets+=(tqm8lk)
    have_tool=1
fi
cmake --build "$BUILD" -j"$JOBS" --target "${targets[@]}"

SIM="$BUILD/sim/tqm8lk-sim"
TOOL="$BUILD/src/app/tqm8lk"
if [ "$have_tool" -eq 1 ] && [ ! -x "$TOOL" ]; then
    TOOL=$(find "$BUILD" -type f -name tqm8lk -perm -u+x | head -n 1)
fi

LOG=$(mktemp "${TMPDIR:-/tmp}/tqm8lk-sim.XXXXXX.log")
sim_pid=""
tail_pid=""
tool_pid=""
# shellcheck disable=SC2317  # called from the traps
stop_all() {
    if [ -n "$tool_pid" ]; then
        kill -TERM "$tool_pid" 2>/dev/null || true
        wait "$tool_pid" 2>/dev/null || true
        tool_pid=""
    fi
    if [ -n "$tail_pid" ]; then
        kill "$tail_pid" 2>/dev/null || true
        wait "$tail_pid" 2>/dev/null || true
        tail_pid=""
    fi
    if [ -n "$sim_pid" ]; then
        # SIGTERM lets the simulator remove its link and its COM1 entry.
        kill -TERM "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=""
        echo "== simulator stopped (its log: $LOG)"
    fi
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "== starting the simulator as COM1"
"$SIM" --com 1 "$@" </dev/null >"$LOG" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
    grep -q '^ *[0-9.]* ready$' "$LOG" && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        cat "$LOG"
        sim_pid=""
        echo "The simulator did not start." >&2
        exit 1
    fi
    sleep 0.1
done
if ! grep -q '^ *[0-9.]* ready$' "$LOG"; then
    cat "$LOG"
    echo "The simulator did not become ready." >&2
    exit 1
fi
link=$(sed -n 's/^ *[0-9.]* link: \(.*\) -> .*$/\1/p' "$LOG" | head -n 1)
# The simulator's lines (one per frame received and sent) follow in this terminal.
tail -n +1 -f "$LOG" &
tail_pid=$!
sleep 0.2
echo "== simulator pid $sim_pid; power cycle: kill -USR1 $sim_pid"

if [ "$have_tool" -eq 0 ] || [ -z "${TOOL:-}" ] || [ ! -x "$TOOL" ]; then
    echo
    echo "The tool (tqm8lk) is not built in this tree yet."
    echo "The simulated module answers on $link (COM1 in the tool's settings), address 1,"
    echo "9600 baud, 8N1 unless you gave other options. For example:"
    echo "    mbpoll -m rtu -b 9600 -P none -a 1 -0 -r 0 -c 5 -1 $link"
    if [ -t 0 ]; then
        echo "Press Enter to stop the simulator."
        read -r _ || true
    fi
    exit 0
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Note: no DISPLAY or WAYLAND_DISPLAY is set; the window may not be able to open."
fi
echo "== starting the tool; open COM1 in its port list (device $link)"
# In the background so that a signal to this script is handled at once (the trap stops both).
TQM8LK_ONLY_LISTED_PORTS=1 "$TOOL" &
tool_pid=$!
status=0
wait "$tool_pid" || status=$?
tool_pid=""
echo "== the tool exited ($status)"
exit "$status"
