#!/usr/bin/env bash
# Installs what the build needs (Debian 12), builds from nothing a normal (RelWithDebInfo) and an
# ASan+UBSan (Release) build with warnings as errors, and runs every test of both; builds and
# checks the Debian package (lintian included), installs it with apt-get, runs the installed
# programs and removes it; runs clang-tidy over the sources and each libFuzzer target for a
# bounded time. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
    libudev-dev  # udev's device events: the port list follows adapters plugged in and out
    libgl-dev libgtest-dev libgmock-dev libbenchmark-dev clang-format mbpoll
    ser2net python3-pymodbus  # a device server and a Modbus TCP server the network tests start
    libmodbus-dev  # bench_survey_pty: the survey beside a libmodbus client (built where found)
    xvfb xauth fonts-arphic-uming fonts-noto-cjk
    clang clang-tidy libclang-rt-14-dev
    openbox twm    # window managers the splash's start-up test runs under (splash_wm_tests)
    libxcb1-dev    # that test's check that the window manager has taken the screen
    # Qt Charts for the temperature trend; its CMake config needs Qt's OpenGL module.
    qt6-charts-dev libqt6opengl6-dev
    qt6-l10n-tools      # lupdate, lrelease (the English translation)
    qt6-tools-dev       # Qt6LinguistTools for CMake
    qt6-translations-l10n # Qt's own texts (file dialogs, OK / Cancel) in the Chinese window
    qt6-tools-dev-tools # Qt's tools beside the Linguist ones, which Qt6Tools' CMake files expect
    dpkg-dev            # dpkg-shlibdeps: the package's dependencies
    lintian             # packaging/check.sh: Debian's checks of the package
    desktop-file-utils  # desktop-file-validate
    appstream           # appstreamcli validate
    help2man            # the man pages, from each program's --help
    file                # packaging/check.sh: the icons are PNGs of their size
    man-db              # packaging/check.sh: the man pages render
    binutils            # packaging/check.sh: strings, no placeholder address in a program
    poppler-utils       # pdftotext: the calibration certificate's PDF read back in the tests
    libqt6sql6-sqlite   # Qt SQL's SQLite driver: the records in the data folder
    libqt6sql6-psql     # Qt SQL's PostgreSQL driver: the records sent to a server
    postgresql          # the records tests start a PostgreSQL server of their own
)

# shellcheck source=scripts/install-packages.sh
. scripts/install-packages.sh

JOBS=$(nproc 2>/dev/null || echo 2)

# Every build here treats a warning as an error (TQM8LK_WERROR); a user's build does not.
build_and_test() {
    local dir=$1 type=$2
    shift 2
    rm -rf "$dir"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DTQM8LK_WERROR=ON "$@"
    cmake --build "$dir" -j"$JOBS"
    (cd "$dir" && ctest --output-on-failure -j"$JOBS")
}

install_packages "${PACKAGES[@]}"

echo "== formatting"
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || true)
if [ -n "$files" ]; then
    # shellcheck disable=SC2086
    clang-format --dry-run --Werror $files
fi

echo "== normal build"
build_and_test build RelWithDebInfo

echo "== Debian package (packaging/check.sh, packaging/install_check.sh)"
packaging/check.sh build
packaging/install_check.sh build

echo "== static analysis (clang-tidy, .clang-tidy)"
# Our sources only, with the normal build's compile commands; any finding fails.
if ! run-clang-tidy -p build -j "$JOBS" -quiet "^$PWD/(src|sim)/" >build/clang-tidy.log 2>&1; then
    grep -E "(warning|error):" build/clang-tidy.log | sort -u
    echo "clang-tidy found the above (full output in build/clang-tidy.log)"
    exit 1
fi

# Built Release (-O3), so that the warnings only the optimiser's deeper analysis gives are seen
# here and not first in someone's Release build.
echo "== ASan+UBSan build (Release)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build_and_test build-asan Release -DTQM8LK_SANITIZE=ON -DTQM8LK_BUILD_BENCH=OFF

echo "== fuzzing (libFuzzer, ASan+UBSan)"
# Only the core libraries, the virtual-time world and the targets; each target runs from a copy
# of its seed corpus, $JOBS at a time. A failing input is kept under build-fuzz/run/<target>.
FUZZ_SECONDS=${FUZZ_SECONDS:-15}
rm -rf build-fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQM8LK_WERROR=ON -DTQM8LK_FUZZ=ON \
    -DTQM8LK_BUILD_TESTS=OFF -DTQM8LK_BUILD_BENCH=OFF -DTQM8LK_BUILD_APP=OFF
cmake --build build-fuzz --target tqm8lk_fuzzers -j"$JOBS"
fuzz_one() {
    local target=$1 work=build-fuzz/run/$1
    mkdir -p "$work/corpus" "$work/failed"
    cp tests/fuzz/corpus/"$target"/* "$work/corpus/"
    if ! build-fuzz/tests/fuzz/fuzz_"$target" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
        -artifact_prefix="$work/failed/" "$work/corpus" >"$work/log" 2>&1; then
        tail -n 60 "$work/log"
        echo "fuzz_$target failed; the input is in $work/failed (add it to tests/fuzz/corpus/$target once fixed)"
        return 1
    fi
    echo "fuzz_$target: $(grep -o 'number_of_executed_units: [0-9]*' "$work/log" | grep -o '[0-9]*') executions in ${FUZZ_SECONDS} s"
}
FUZZ_TARGETS=(hex_text reply_path command_text module_model cli_args profile_text record_import)
fuzz_failed=0
for ((i = 0; i < ${#FUZZ_TARGETS[@]}; i += JOBS)); do
    pids=()
    for t in "${FUZZ_TARGETS[@]:i:JOBS}"; do
        fuzz_one "$t" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || fuzz_failed=1
    done
done
[ "$fuzz_failed" -eq 0 ]

echo "== all tests passed"
