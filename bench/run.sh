#!/usr/bin/env bash
# Measures what the tool costs beyond its designed delays and prints one table:
#   1 click to value over a pseudo-terminal beside what the line takes
#   2 idle cost under Xvfb with the simulator's port open, beside a bare Qt window
#   3 AppendMonitor at 100, 10,000 and 100,000 lines
#   4 start-up to the splash, and GetComPortList over ports 1 to 100
#   5 the virtual duration of a detection scan beside the waits it is meant to spend and the
#     previous release's durations
#   6 tqm8lk-cli beside mbpoll: one read, whole process and per exchange; a read of all values
#   7 resident memory after a week of auto-send (virtual time) beside an unbounded monitor's
#     growth, and one append at the monitor's 20,000 lines beside a bare QPlainTextEdit
#   8 the trend window's CPU with a day of samples and one more a second, beside it idle
# Run it after ./test.sh (which installs the build's packages). It installs the few tools it
# needs itself (GNU time, xdotool, Xvfb), uses the RelWithDebInfo build that ./test.sh left in
# ./build (or builds its own in ./build-bench) and never opens a system serial port: every port
# it uses is a pseudo-terminal it made.
#
#   bench/run.sh                         the full run (about 3 minutes once built)
#   BENCH_IDLE_SECONDS=10 BENCH_READS=40 bench/run.sh     a quick run
#
# Other settings: BENCH_STARTS (starts of each program, default 10), BENCH_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."

IDLE_SECONDS=${BENCH_IDLE_SECONDS:-60}
READS=${BENCH_READS:-200}
STARTS=${BENCH_STARTS:-10}
# ./test.sh leaves a RelWithDebInfo build with the tests and benchmarks in ./build: that one is
# used as it stands (not configured again). Otherwise the benchmarks get a build of their own.
uses_test_build() {
    local cache=build/CMakeCache.txt
    [ -f "$cache" ] &&
        grep -q '^CMAKE_BUILD_TYPE:STRING=RelWithDebInfo$' "$cache" &&
        grep -q '^TQM8LK_BUILD_BENCH:BOOL=ON$' "$cache" &&
        grep -q '^TQM8LK_BUILD_TESTS:BOOL=ON$' "$cache" &&
        grep -q '^TQM8LK_BUILD_APP:BOOL=ON$' "$cache" &&
        ! grep -q '^TQM8LK_SANITIZE:BOOL=ON$' "$cache" &&
        ! grep -q '^TQM8LK_FUZZ:BOOL=ON$' "$cache"
}
if [ -n "${BENCH_BUILD_DIR:-}" ]; then
    BUILD=$BENCH_BUILD_DIR
elif uses_test_build; then
    BUILD=build
else
    BUILD=build-bench
fi
JOBS=$(nproc 2>/dev/null || echo 2)
XVFB_SCREEN="-screen 0 1280x1024x24 -dpi 96"

SIM="$BUILD/sim/tqm8lk-sim"
TOOL="$BUILD/src/app/tqm8lk"
B="$BUILD/bench"

note() { echo "== $*" >&2; }

# A measurement that could not be taken still gets its line in the table.
failed_row() { echo "ROW|$1|$2|failed|-|-|FAILED"; }

# ---------------------------------------------------------------------------------------------
# Under Xvfb (run.sh runs itself again inside xvfb-run): start-up and idle cost.
# ---------------------------------------------------------------------------------------------

# CPU time of all threads of a process in nanoseconds (the scheduler's own account), or from the
# 10 ms ticks of /proc/PID/stat where schedstat is missing.
cpu_ns() {
    if [ -r "/proc/$1/schedstat" ]; then
        cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'
    else
        awk -v hz="$(getconf CLK_TCK)" '{ printf "%.0f\n", ($14 + $15) * 1e9 / hz }' "/proc/$1/stat"
    fi
}
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
child_of() {
    local parent=$1 child=""
    for _ in $(seq 100); do
        child=$(pgrep -P "$parent" | head -n 1 || true)
        [ -n "$child" ] && break
        sleep 0.05
    done
    echo "$child"
}
wait_for_line() { # file text seconds
    local i
    for i in $(seq $(($3 * 20))); do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

idle_cost() {
    local work=$1 sim_pid floor_time tool_time floor_pid tool_pid wid point
    # The tool finds COM1 and 9600 baud selected, as a technician's last session left them.
    printf '[Config]\nComPort=1\nBaudrate=5\n' >"$XDG_CONFIG_HOME/tqm8lk.conf"
    "$SIM" --com 1 --link "$work/ttyIDLE" --seed 1 </dev/null >"$work/sim-idle.log" 2>&1 &
    sim_pid=$!
    if ! wait_for_line "$work/sim-idle.log" " ready" 10; then
        failed_row 2 "idle cost (the simulator did not start)"
        kill "$sim_pid" 2>/dev/null || true
        return
    fi

    # The floor and the tool idle side by side on the same X server for the same interval.
    /usr/bin/time -v -o "$work/floor.time" "$B/bench_idle_floor" >/dev/null 2>&1 &
    floor_time=$!
    TQM8LK_ONLY_LISTED_PORTS=1 /usr/bin/time -v -o "$work/tool.time" "$TOOL" \
        >"$work/tool.log" 2>&1 &
    tool_time=$!
    floor_pid=$(child_of "$floor_time")
    tool_pid=$(child_of "$tool_time")

    # The main window appears after the splash's 1.5 s; its Open button is pressed as a user
    # would, with a click at the button's place.
    wid=$(timeout 20 xdotool search --sync --onlyvisible --name '调试软件' 2>/dev/null | head -n 1 || true)
    point=$("$B/bench_idle_floor" --point cmdOpenPort 2>/dev/null || true)
    # The window's load has opened and closed the port once already, to list it.
    local opened=0 opens
    if [ -n "$wid" ] && [ -n "$point" ]; then
        opens=$(grep -c "client opened the port" "$work/sim-idle.log" || true)
        # shellcheck disable=SC2086  # "x y"
        xdotool mousemove --window "$wid" $point click 1
        for _ in $(seq 100); do
            if [ "$(grep -c "client opened the port" "$work/sim-idle.log" || true)" -gt "$opens" ]; then
                opened=1
                break
            fi
            sleep 0.05
        done
    fi
    if [ "$opened" -ne 1 ] || [ -z "$tool_pid" ] || [ -z "$floor_pid" ]; then
        failed_row 2 "idle cost (the tool did not open the simulator's port)"
        kill -TERM "$tool_pid" "$floor_pid" "$sim_pid" 2>/dev/null || true
        wait 2>/dev/null || true
        return
    fi

    local tool0 floor0 tool1 floor1 tool_peak floor_peak perf_pids=()
    local closes
    closes=$(grep -c "client closed the port" "$work/sim-idle.log" || true)
    tool0=$(cpu_ns "$tool_pid")
    floor0=$(cpu_ns "$floor_pid")
    if command -v perf >/dev/null 2>&1 && perf stat -e task-clock true >/dev/null 2>&1; then
        perf stat -e task-clock,context-switches,page-faults -p "$tool_pid" \
            -o "$work/tool.perf" -- sleep "$IDLE_SECONDS" >/dev/null 2>&1 &
        perf_pids+=($!)
        perf stat -e task-clock,context-switches,page-faults -p "$floor_pid" \
            -o "$work/floor.perf" -- sleep "$IDLE_SECONDS" >/dev/null 2>&1 &
        perf_pids+=($!)
        wait "${perf_pids[@]}" || true
    else
        sleep "$IDLE_SECONDS"
    fi
    tool1=$(cpu_ns "$tool_pid")
    floor1=$(cpu_ns "$floor_pid")
    tool_peak=$(peak_kb "$tool_pid")
    floor_peak=$(peak_kb "$floor_pid")
    local still_open=1
    [ "$(grep -c "client closed the port" "$work/sim-idle.log" || true)" -gt "$closes" ] && still_open=0

    kill -TERM "$tool_pid" "$floor_pid" 2>/dev/null || true
    wait "$tool_time" "$floor_time" 2>/dev/null || true
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true

    awk -v s="$IDLE_SECONDS" -v t=$((tool1 - tool0)) -v f=$((floor1 - floor0)) \
        -v tp="$tool_peak" -v fp="$floor_peak" -v open="$still_open" 'BEGIN {
        tc = t / 1e9; fc = f / 1e9
        cr = fc > 0 ? tc / fc : 0; mr = fp > 0 ? tp / fp : 0
        v = (open && fc > 0 && tc <= 1.05 * fc) ? "ok" : "OVER"
        if (!open) v = "FAILED"
        printf "ROW|2|idle CPU over %d s, port open (Xvfb)|%.3f s|bare Qt window %.3f s (x%.2f)|<= 1.05 x floor|%s\n", s, tc, fc, cr, v
        v = (fp > 0 && tp <= 1.2 * fp) ? "ok" : "OVER"
        printf "ROW|2|peak resident memory (VmHWM)|%.1f MiB|bare Qt window %.1f MiB (x%.2f)|<= 1.2 x floor|%s\n", tp / 1024, fp / 1024, mr, v
    }'
    local f
    for f in tool floor; do
        awk -v who="$f" -F': ' '
            /User time/ { u = $2 } /System time/ { sy = $2 } /Maximum resident/ { m = $2 }
            END { printf "NOTE|2|%s, whole run by /usr/bin/time -v (start-up included): user %s s, system %s s, max RSS %.1f MiB\n", who, u, sy, m / 1024 }' \
            "$work/$f.time"
        if [ -f "$work/$f.perf" ]; then
            awk -v who="$f" '/task-clock|context-switches|page-faults/ { gsub(/,/, "", $1); printf "%s %s %s; ", who, $2, $1 }' \
                "$work/$f.perf" | sed 's/; $//; s/^/NOTE|2|perf stat over the idle interval: /'
            echo
        fi
    done
}

under_x() {
    local work
    work=$(mktemp -d)
    note "start-up: $STARTS starts of the tool and of the bare window"
    "$B/bench_startup" --tool "$TOOL" --shim "$PWD/$B/libbench_xcb_stamp.so" \
        --floor "$B/bench_idle_floor" --runs "$STARTS" || failed_row 4 "start-up to the splash"
    note "idle cost: $IDLE_SECONDS s with the simulator's port open"
    idle_cost "$work"
    rm -rf "$work"
}

if [ "${1:-}" = "--under-x" ]; then
    under_x
    exit 0
fi

# ---------------------------------------------------------------------------------------------
# The run.
# ---------------------------------------------------------------------------------------------

# shellcheck source=scripts/install-packages.sh
. scripts/install-packages.sh
install_packages time procps xdotool xvfb xauth fonts-arphic-uming fonts-noto-cjk libmodbus-dev ser2net

note "building the benchmarks in $BUILD"
if [ "$BUILD" != build ] || [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQM8LK_BUILD_TESTS=ON \
        -DTQM8LK_BUILD_BENCH=ON -DTQM8LK_BUILD_APP=ON >/dev/null
fi
cmake --build "$BUILD" -j"$JOBS" --target tqm8lk_bench >/dev/null

# Everything runs with a private home: the simulator lists its port in the tool's settings and
# the tool saves its selections there, none of which may touch the user's own settings.
RUN_HOME=$(mktemp -d)
trap 'rm -rf "$RUN_HOME"' EXIT
mkdir -p "$RUN_HOME/.config" "$RUN_HOME/runtime"
chmod 700 "$RUN_HOME/runtime"
export HOME="$RUN_HOME" XDG_CONFIG_HOME="$RUN_HOME/.config" XDG_RUNTIME_DIR="$RUN_HOME/runtime"
RESULTS="$RUN_HOME/results"
: >"$RESULTS"
started=$(date +%s)
# Other work on the machine shows in every wall-clock figure; the table says how busy it was.
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)

note "reply latency: $READS reads over a pty (about $((READS / 2)) s)"
QT_QPA_PLATFORM=offscreen "$B/bench_reply_latency" --sim "$SIM" --reads "$READS" >>"$RESULTS" ||
    failed_row 1 "reply latency" >>"$RESULTS"
note "AppendMonitor at 100, 10,000 and 100,000 lines"
QT_QPA_PLATFORM=offscreen "$B/bench_monitor" >>"$RESULTS" 2>/dev/null ||
    failed_row 3 "AppendMonitor" >>"$RESULTS"
note "GetComPortList over ports 1 to 100"
"$B/bench_port_list" >>"$RESULTS" || failed_row 4 "GetComPortList" >>"$RESULTS"
# QSerialPort takes a lock file in /run/lock for every open and syncs it to disk. Debian keeps
# /run on a tmpfs; where this machine does not, the listing is measured once more as it runs
# there (root only: a private mount namespace with a tmpfs over /run/lock, nothing else changed).
if [ "$(stat -f -c %T /run/lock 2>/dev/null || echo tmpfs)" != "tmpfs" ] && [ "$(id -u)" -eq 0 ] &&
    unshare -m true 2>/dev/null; then
    unshare -m sh -c 'mount -t tmpfs -o mode=1777 tmpfs /run/lock && exec "$0" --label "$1"' \
        "$B/bench_port_list" "/run/lock on tmpfs" >>"$RESULTS" ||
        failed_row 4 "GetComPortList, /run/lock on tmpfs" >>"$RESULTS"
fi
note "one idle poll of the serial object"
"$B/bench_idle_poll" >>"$RESULTS" || true
note "tqm8lk-cli beside mbpoll over a pty ($READS exchanges, $STARTS starts each)"
"$B/bench_cli" --sim "$SIM" --cli "$BUILD/src/cli/tqm8lk-cli" --reads "$READS" --starts "$STARTS" \
    >>"$RESULTS" || failed_row 6 "tqm8lk-cli beside mbpoll" >>"$RESULTS"
note "one read over the pty beside ser2net and Modbus TCP on the loopback ($READS each)"
"$B/bench_network" --sim "$SIM" --reads "$READS" >>"$RESULTS" ||
    failed_row 11 "one read over the network" >>"$RESULTS"
note "tqm8lk-cli records --import of 10^3, 10^4, 10^5 records: peak memory"
"$B/bench_record_import" --cli "$BUILD/src/cli/tqm8lk-cli" >>"$RESULTS" ||
    failed_row 12 "records --import" >>"$RESULTS"
note "detection scans in virtual time"
"$B/bench_scan" >>"$RESULTS" || failed_row 5 "detection scan" >>"$RESULTS"
note "the bus: the survey and polling five stations in virtual time"
"$B/bench_bus" >>"$RESULTS" || failed_row 9 "the bus" >>"$RESULTS"
if [ -x "$B/bench_survey_pty" ]; then
    note "the survey's sweep beside a libmodbus client over a pty (about a minute)"
    "$B/bench_survey_pty" --sim "$SIM" >>"$RESULTS" || failed_row 9 "the survey over a pty" >>"$RESULTS"
fi
note "a bath of 8 and of 32 modules calibrated at once beside one after another, in virtual time"
"$B/bench_bath" >>"$RESULTS" || failed_row 10 "calibrating a bath" >>"$RESULTS"
note "a week of auto-send in virtual time (about 4 minutes), one append at the line limit"
QT_QPA_PLATFORM=offscreen "$B/bench_monitor_week" --measure week >>"$RESULTS" 2>/dev/null ||
    failed_row 7 "a week of auto-send" >>"$RESULTS"
QT_QPA_PLATFORM=offscreen "$B/bench_monitor_week" --measure append >>"$RESULTS" 2>/dev/null ||
    failed_row 7 "append at the line limit" >>"$RESULTS"
note "the trend window with a day of samples (${BENCH_TREND_SECONDS:-20} s idle, as many fed)"
QT_QPA_PLATFORM=offscreen "$B/bench_monitor_week" --measure trend \
    --seconds "${BENCH_TREND_SECONDS:-20}" >>"$RESULTS" 2>/dev/null ||
    failed_row 8 "trend window CPU" >>"$RESULTS"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "$XVFB_SCREEN" "$0" --under-x >>"$RESULTS" ||
    failed_row 2 "start-up and idle cost under Xvfb" >>"$RESULTS"

echo
echo "TQM8LK benchmarks: $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
    "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), kernel $(uname -r)," \
    "Debian $(cat /etc/debian_version 2>/dev/null || echo '?')," \
    "Qt $(dpkg-query -W -f='${Version}' libqt6core6 2>/dev/null || echo '?');" \
    "load average before the run $LOAD_BEFORE; $(($(date +%s) - started)) s"
echo
{
    echo "#|measurement|measured|design or floor|target|verdict"
    grep '^ROW|' "$RESULTS" | sort -t'|' -k2,2 -s | cut -d'|' -f2-
} | awk -F'|' '
    { for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NR }
    END {
        for (r = 1; r <= n; r++) {
            line = ""
            for (i = 1; i <= 6; i++) line = line sprintf("%-" w[i] "s", cell[r, i]) (i < 6 ? "  " : "")
            print line
            if (r == 1) { line = ""; for (i = 1; i <= 6; i++) { d = ""; for (k = 0; k < w[i]; k++) d = d "-"; line = line d (i < 6 ? "  " : "") } print line }
        }
    }'
if grep -q '^NOTE|' "$RESULTS"; then
    echo
    grep '^NOTE|' "$RESULTS" | sort -t'|' -k2,2 -s | cut -d'|' -f2- | sed 's/|/  /'
fi
! grep -q '|FAILED$' "$RESULTS"
