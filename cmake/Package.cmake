# The Debian package: tools/package.sh configures a build of its own with the prefix /usr
# and Debian's hardening flags, and `cpack -G DEB` there makes
# tarvolink-notify_<version>_<arch>.deb from the install rules:
#   /usr/lib/tarvolink-notify/            the program folder (program, categories, sound)
#   /usr/bin/tarvolink-notify             a link to the program
#   /usr/share/applications/, icons/      the menu entry and the icon
#   /usr/share/metainfo/                  the description for software centres
#   /usr/share/doc/tarvolink-notify/      copyright, changelog.gz
#   /usr/share/man/man1/                  the manual page
#   /usr/share/lintian/overrides/         what lintian is told about categories.txt
# The program of that build knows /usr/lib/tarvolink-notify as a system-wide install
# (TN_SYSTEM_PROGRAM_DIR): it keeps each user's settings in the user's folders and reads an
# administrator's defaults from /etc/xdg (settings/ProgramFiles.h). cmake/PackageCheck.cmake
# stops cpack in a build that does not.

# The changelog's first entry names the package's version: keep the two together.
file(STRINGS ${PROJECT_SOURCE_DIR}/assets/changelog tn_changelog_head LIMIT_COUNT 1)
if(NOT tn_changelog_head MATCHES "^tarvolink-notify \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "assets/changelog does not begin with version ${PROJECT_VERSION}: "
                        "${tn_changelog_head}")
endif()

# The description for software centres lists the releases of the changelog: each entry's
# version from its first line, its date (Debian's "Thu, 24 Dec 2026 12:00:00 +0000") from
# its last.
file(STRINGS ${PROJECT_SOURCE_DIR}/assets/changelog tn_changelog_lines
     REGEX "^(tarvolink-notify \\(| -- )")
set(TN_RELEASES "")
set(tn_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
foreach(line IN LISTS tn_changelog_lines)
    if(line MATCHES "^tarvolink-notify \\(([^)]+)\\)")
        set(tn_release_version "${CMAKE_MATCH_1}")
    elseif(line MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        list(FIND tn_months "${CMAKE_MATCH_2}" tn_month)
        math(EXPR tn_month "${tn_month} + 1")
        math(EXPR tn_day "${CMAKE_MATCH_1}")
        foreach(part tn_month tn_day)
            if(${part} LESS 10)
                set(${part} "0${${part}}")
            endif()
        endforeach()
        string(APPEND TN_RELEASES "    <release version=\"${tn_release_version}\" "
                                  "date=\"${CMAKE_MATCH_3}-${tn_month}-${tn_day}\"/>\n")
    endif()
endforeach()
set(tn_metainfo ${PROJECT_BINARY_DIR}/packaging/${TN_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/assets/tarvolink-notify.metainfo.xml ${tn_metainfo} @ONLY)

# Debian's documentation files are compressed with gzip -9n (no name, no time stamp), so the
# package comes out the same from the same sources.
find_program(TN_GZIP gzip REQUIRED)
set(tn_package_docs)
foreach(doc changelog tarvolink-notify.1)
    set(compressed ${PROJECT_BINARY_DIR}/packaging/${doc}.gz)
    add_custom_command(
        OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/assets/${doc}
                ${PROJECT_BINARY_DIR}/packaging/${doc}
        COMMAND ${TN_GZIP} -9nf ${PROJECT_BINARY_DIR}/packaging/${doc}
        DEPENDS ${PROJECT_SOURCE_DIR}/assets/${doc}
        VERBATIM)
    list(APPEND tn_package_docs ${compressed})
endforeach()
add_custom_target(tn_package_docs ALL DEPENDS ${tn_package_docs})

install(FILES ${PROJECT_SOURCE_DIR}/assets/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${TN_INSTALL_DATA_DIR}/doc/tarvolink-notify)
install(FILES ${PROJECT_BINARY_DIR}/packaging/tarvolink-notify.1.gz
        DESTINATION ${TN_INSTALL_DATA_DIR}/man/man1)
install(FILES ${tn_metainfo} DESTINATION ${TN_INSTALL_DATA_DIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/assets/lintian-overrides
        DESTINATION ${TN_INSTALL_DATA_DIR}/lintian/overrides RENAME tarvolink-notify)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvolink-notify)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT
    "The Tarvolink notifier developers <developers@tarvolink-notify.example>")
set(CPACK_DEBIAN_PACKAGE_SOURCE tarvolink-notify)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tarvolink-notify.example/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray notifier of new projects on the Tarvolink exchange")
# The long description as lines of at most 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A small tray program for freelancers on the Tarvolink freelance exchange.\n"
    "It fetches the exchange's feed of new projects every 1 to 60 minutes, keeps\n"
    "the projects of the categories the user watches, and announces new ones with\n"
    "a sound and a small pop-up window near the lower right corner of the screen.\n"
    "There the user leafs through the projects, opens a project's page in the\n"
    "browser and deletes the ones already seen.\n"
    ".\n"
    "The interface is in Russian. Each user keeps their own settings and may keep\n"
    "their own category list in ~/.config/tarvolink-notify; an administrator's\n"
    "defaults for every user go to /etc/xdg/tarvolink-notify.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The program needs nothing to start but the libraries it links, which dpkg-shlibdeps
# (dpkg-dev) names; the X11 platform plugin is in libqt6gui6. What it works better with is
# recommended: Qt's Russian translation of its own texts, a sound server for the
# notification sound (it plays through PulseAudio's library, from libqt6multimedia6),
# xdg-open, through which project pages open in the browser, the DejaVu faces the
# windows name (fontconfig brings some face in any case), and Qt's Wayland platform for a
# Wayland desktop without X11 compatibility.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, pipewire-pulse | pulseaudio, xdg-utils, fonts-dejavu-core, qt6-wayland")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageCheck.cmake)
set(CPACK_TN_SYSTEM_PROGRAM_DIR "${tn_system_program_dir}")
set(CPACK_TN_INSTALL_PROGRAM_DIR "${TN_INSTALL_PROGRAM_DIR}")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageSize.cmake)
include(CPack)
