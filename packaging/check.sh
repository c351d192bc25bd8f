#!/usr/bin/env bash
# Builds the Debian package from a configured build directory (default: build), checks what it
# holds and that it names the build's homepage and maintainer and no placeholder address,
# validates its desktop entry and AppStream metadata, unpacks it into a scratch root and runs its
# programs from there. Exits non-zero on any failure. test.sh runs it after the
# normal build; it runs alone as well: packaging/check.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
cmake --build "$build" --target package -j"$(nproc 2>/dev/null || echo 2)" >"$build/package.log" 2>&1 ||
    { tail -n 40 "$build/package.log"; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$build/tqm8lk_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "no $deb after the package build"; exit 1; }
echo "package: $deb"

fail() {
    echo "package check: $*"
    exit 1
}

# Contents: the programs, the desktop entry, the icons, the metadata, the man pages, the docs
# with the manual.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
expected=(
    /usr/bin/tqm8lk
    /usr/bin/tqm8lk-sim
    /usr/share/applications/tqm8lk.desktop
    /usr/share/metainfo/tqm8lk.metainfo.xml
    /usr/share/man/man1/tqm8lk.1.gz
    /usr/share/man/man1/tqm8lk-sim.1.gz
    /usr/share/doc/tqm8lk/README.Debian
    /usr/share/doc/tqm8lk/README.html
    /usr/share/doc/tqm8lk/copyright
    /usr/share/doc/tqm8lk/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/tqm8lk.png")
done
if grep -qs 'tqm8lk-cli' src/cli/CMakeLists.txt; then
    expected+=(/usr/bin/tqm8lk-cli /usr/share/man/man1/tqm8lk-cli.1.gz
        "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tqm8lk/tqm8lk-certificate-pdf.so"
        "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tqm8lk/tqm8lk-network.so")
fi
for f in "${expected[@]}"; do
    grep -qx "$f" <<<"$contents" || fail "$f is missing from the package"
done

# Control data: the dependencies come from dpkg-shlibdeps, so the Qt libraries are named.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6serialport6 libqt6core6 libc6; do
    grep -q "\b$lib\b" <<<"$depends" || fail "Depends does not name $lib"
done
# What the window loads at run time, which dpkg-shlibdeps cannot see: Qt's platform plugins and a
# font with Chinese characters (the default language).
grep -q "\bqt6-qpa-plugins\b" <<<"$depends" || fail "Depends does not name qt6-qpa-plugins"
grep -qE "(^|, )fonts-noto-cjk( \||,|$)" <<<"$depends" || fail "Depends names no CJK font"
grep -q "\bqt6-translations-l10n\b" <<<"$depends" || fail "Depends does not name qt6-translations-l10n"
[ "$(dpkg-deb -f "$deb" Package)" = tqm8lk ] || fail "the package is not named tqm8lk"

# Identity: the maintainer and the homepage are the build's (TQM8LK_MAINTAINER, TQM8LK_HOMEPAGE);
# with no homepage the package has no Homepage field.
cached() { sed -n "s/^$1:STRING=//p" "$build/CMakeCache.txt"; }
homepage=$(cached TQM8LK_HOMEPAGE)
maintainer=$(cached TQM8LK_MAINTAINER)
echo "Maintainer: $maintainer; Homepage: ${homepage:-(none)}"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
    fail "Maintainer is \"$(dpkg-deb -f "$deb" Maintainer)\", the build's is \"$maintainer\""
[ "$(dpkg-deb -f "$deb" Homepage)" = "$homepage" ] ||
    fail "Homepage is \"$(dpkg-deb -f "$deb" Homepage)\", the build's is \"$homepage\""

# Debian's own checks: no error and no warning; what is overridden says why in
# packaging/lintian-overrides.
lintian_status=0
lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1) || lintian_status=$?
lintian_out=$(grep -v 'running with root privileges' <<<"$lintian_out" || true)
[ "$lintian_status" -eq 0 ] || fail "lintian (exit $lintian_status): $lintian_out"
echo "lintian: no error, no warning${lintian_out:+; it says: $lintian_out}"

# Installed into a scratch root, without the build tree.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
control="$root/DEBIAN"
dpkg-deb -e "$deb" "$control"

# No placeholder address anywhere: not in the control data, not in any file (man pages
# unpacked), not in the programs' strings, 8-bit or UTF-16 (QStringLiteral keeps UTF-16).
placeholder='example\.(org|com)'
text_of() {
    if [[ $1 == *.gz ]]; then
        zcat "$1" | strings -a -e S
    else
        strings -a -e S "$1"
        strings -a -e l "$1"
    fi
}
while IFS= read -r -d '' f; do
    # Read to the end: grep -q would stop early and pipefail would count strings' broken pipe.
    hits=$(text_of "$f" | grep -iE "$placeholder" || true)
    [ -z "$hits" ] || fail "${f#"$root"} holds a placeholder address: $(head -n 3 <<<"$hits")"
done < <(find "$root" -type f -print0)
rm -rf "$control"

# The manual: the page the splash's link opens where the program looks for it (relative to its
# own directory), with every picture it shows.
manual_from_bindir=$(sed -n 's/^.* kManualFromBinDir = "\(.*\)";$/\1/p' \
    "$build/src/app/app_identity_config.h")
[ -n "$manual_from_bindir" ] || fail "the build does not say where the program looks for the manual"
manual=$(realpath -m "$root/usr/bin/$manual_from_bindir")
[ -f "$manual" ] || fail "the program would look for its manual at ${manual#"$root"}, which is missing"
grep -q '<title>TQM8LK setup tool</title>' "$manual" || fail "the manual has no title"
grep -q 'Installing: the Debian package' "$manual" || fail "the manual lacks README.md's sections"
mapfile -t pictures < <(grep -o '<img src="[^"]*"' "$manual" | sed 's/^<img src="//; s/"$//')
[ "${#pictures[@]}" -gt 0 ] || fail "the manual shows no picture"
for picture in "${pictures[@]}"; do
    [ -f "$(dirname "$manual")/$picture" ] || fail "the manual's picture $picture is missing"
done

desktop-file-validate "$root/usr/share/applications/tqm8lk.desktop"
# The id is the program's name, which appstreamcli would rather see as a reverse domain name; the
# project has no domain of its own (README.md, Installing), so that one remark is information.
metainfo="$root/usr/share/metainfo/tqm8lk.metainfo.xml"
appstreamcli validate --no-net --explain --override=cid-desktopapp-is-not-rdns=info "$metainfo"
# Its release is the changelog's newest entry, it names the licence and every program.
grep -q '<project_license>Apache-2.0</project_license>' "$metainfo" || fail "the metadata names no licence"
for program in "$root"/usr/bin/*; do
    grep -q "<binary>$(basename "$program")</binary>" "$metainfo" ||
        fail "the metadata does not say it provides $(basename "$program")"
done
newest=$(zcat "$root/usr/share/doc/tqm8lk/changelog.gz" | head -n 1)
[[ $newest == "tqm8lk ($version) "* ]] || fail "the changelog's newest entry is not $version: $newest"
released=$(date -u -d "$(zcat "$root/usr/share/doc/tqm8lk/changelog.gz" | sed -n 's/^ -- .*  //p' |
    head -n 1)" +%F)
grep -q "<release version=\"$version\" date=\"$released\"/>" "$metainfo" ||
    fail "the metadata's release is not $version of $released"
# With a homepage and a screenshot's address, as a distributor builds it, the metadata is valid
# too and carries both.
variant="$root/variant.metainfo.xml"
cmake -DTEMPLATE=packaging/tqm8lk.metainfo.xml.in -DOUTPUT="$variant" -DVERSION="$version" \
    -DRELEASE_DATE="$released" -DHOMEPAGE=https://tqm8lk.test/tool \
    -DSCREENSHOT_URL=https://tqm8lk.test/tool/main-window.png -P packaging/write_metainfo.cmake
appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info "$variant" >/dev/null ||
    fail "the metadata with a homepage and a screenshot does not validate"
grep -q '<image>https://tqm8lk.test/tool/main-window.png</image>' "$variant" ||
    fail "the metadata leaves out the screenshot it was given"
rm -f "$variant"
metainfo_homepage=$(sed -n 's|^ *<url type="homepage">\(.*\)</url>$|\1|p' "$metainfo")
[ "$metainfo_homepage" = "$homepage" ] ||
    fail "the metadata's homepage is \"$metainfo_homepage\", the build's is \"$homepage\""
for size in 16 48 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/tqm8lk.png"
    file "$png" | grep -q "PNG image data, $size x $size" || fail "$png is not a $size px PNG"
done
for page in "$root"/usr/share/man/man1/*.1.gz; do
    # Each page renders without a warning and lists the program's options.
    warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
        fail "man cannot render $page"
    [ -z "$warnings" ] || fail "man warns about $page: $warnings"
    rendered=$(LC_ALL=C MANWIDTH=200 man -l "$page" 2>/dev/null)
    grep -q -- '--help' <<<"$rendered" || fail "$page does not list --help"
    if [[ $page == */tqm8lk.1.gz ]]; then
        # The window's page: its key, its settings' sections, the log folder.
        for said in F11 F9 F8 '[Config]' '[Ports]' '[SystemPorts]' '[Firmware]' '[Monitor]' \
            '[Trend]' '[Calibration]' '[Records]' '~/.local/share/tqm8lk/logs/'; do
            grep -qF -- "$said" <<<"$rendered" || fail "$page does not say $said"
        done
    fi
    # Each names the manual, and the homepage when there is one.
    grep -qF "${manual#"$root"}" <<<"$rendered" || fail "$page does not name the manual"
    [ -z "$homepage" ] || grep -qF "$homepage" <<<"$rendered" ||
        fail "$page does not name the homepage"
done

# The programs of the scratch root run: private home, no display, only listed ports.
home="$root/home"
mkdir -p "$home/.config" "$home/runtime"
chmod 700 "$home/runtime"
run() {
    env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen TQM8LK_ONLY_LISTED_PORTS=1 \
        "$@"
}
sim_help=$(run "$root/usr/bin/tqm8lk-sim" --help) || fail "tqm8lk-sim --help failed"
grep -q -- '--baud' <<<"$sim_help" || fail "tqm8lk-sim --help does not list --baud"
tool_version=$(run "$root/usr/bin/tqm8lk" --version) || fail "tqm8lk --version failed"
[ "$tool_version" = "tqm8lk $version" ] || fail "tqm8lk --version says \"$tool_version\""
tool_help=$(run "$root/usr/bin/tqm8lk" --help) || fail "tqm8lk --help failed"
grep -q -- '--lang' <<<"$tool_help" || fail "tqm8lk --help does not list --lang"
# A mistake is answered on stderr with status 2, without a display.
lang_status=0
lang_error=$(run env QT_QPA_PLATFORM=xcb "$root/usr/bin/tqm8lk" --lang fr 2>&1 >/dev/null) ||
    lang_status=$?
[ "$lang_status" -eq 2 ] && [ -n "$lang_error" ] ||
    fail "tqm8lk --lang fr without a display: status $lang_status, \"$lang_error\" (status 2 and why)"
if [ -x "$root/usr/bin/tqm8lk-cli" ]; then
    run "$root/usr/bin/tqm8lk-cli" --help >/dev/null || fail "tqm8lk-cli --help failed"
    # calibrate finds its PDF writer where the package put it: with it, the command gets as far
    # as the port (status 3); without, --pdf is refused (status 2).
    pdf_status=0
    pdf_error=$(run "$root/usr/bin/tqm8lk-cli" calibrate "$root/no-such-port" --reference 25 \
        --pdf "$root/c.pdf" 2>&1 >/dev/null) || pdf_status=$?
    [ "$pdf_status" -eq 3 ] || fail "tqm8lk-cli calibrate --pdf: status $pdf_status, \"$pdf_error\""
    ldd "$root/usr/bin/tqm8lk-cli" | grep -q libQt6Gui && fail "tqm8lk-cli links QtGui itself"
fi
[ -z "$(ls -A "$home/.config")" ] || fail "--help or --version wrote settings: $(ls -A "$home/.config")"

echo "package check: $(wc -l <<<"$contents") entries, installs and runs"
