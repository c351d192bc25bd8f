# Writes the AppStream metadata from tqm8lk.metainfo.xml.in. Included by packaging/CMakeLists.txt
# and run alone by packaging/check.sh to validate the variants a distributor can build:
#   cmake -DTEMPLATE=... -DOUTPUT=... -DVERSION=1.0 -DRELEASE_DATE=2026-12-14 \
#         [-DHOMEPAGE=https://...] [-DSCREENSHOT_URL=https://.../main-window.png] -P write_metainfo.cmake
# A field the build has no value for is left out: AppStream takes only web addresses, and the
# project owns none.
set(TQM8LK_METAINFO_HOMEPAGE "")
if(HOMEPAGE)
    set(TQM8LK_METAINFO_HOMEPAGE "  <url type=\"homepage\">${HOMEPAGE}</url>\n")
endif()
set(TQM8LK_METAINFO_SCREENSHOTS "")
if(SCREENSHOT_URL)
    string(CONCAT TQM8LK_METAINFO_SCREENSHOTS
        "  <screenshots>\n"
        "    <screenshot type=\"default\">\n"
        "      <caption>The main window with a module's parameters read</caption>\n"
        "      <image>${SCREENSHOT_URL}</image>\n"
        "    </screenshot>\n"
        "  </screenshots>\n")
endif()
set(TQM8LK_METAINFO_VERSION "${VERSION}")
set(TQM8LK_METAINFO_DATE "${RELEASE_DATE}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
