# The Debian package: `cpack -G DEB` in the build folder makes
# tarvolink-notify_<version>_<arch>.deb from the install rules with the prefix /usr:
#   /usr/lib/tarvolink-notify/            the program folder (program, categories, sound)
#   /usr/bin/tarvolink-notify             a link to the program
#   /usr/share/applications/, icons/      the menu entry and the icon
#   /usr/share/doc/tarvolink-notify/      copyright, changelog.gz
#   /usr/share/man/man1/                  the manual page
# Nobody may write that program folder, so the program keeps each user's settings in the
# user's folders (settings/ProgramFiles.h).

# The changelog's first entry names the package's version: keep the two together.
file(STRINGS ${PROJECT_SOURCE_DIR}/assets/changelog tn_changelog_head LIMIT_COUNT 1)
if(NOT tn_changelog_head MATCHES "^tarvolink-notify \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "assets/changelog does not begin with version ${PROJECT_VERSION}: "
                        "${tn_changelog_head}")
endif()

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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvolink-notify)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Informer <info@informer.example>")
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
    "their own category list in ~/.config/tarvolink-notify.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links come from dpkg-shlibdeps (dpkg-dev). Beyond them, at run
# time: Qt's Russian translation of its own texts, the DejaVu faces the windows name, and
# xdg-open, through which project pages open in the browser. The X11 platform plugin is in
# libqt6gui6, and the sound plays through PulseAudio (libpulse0, from libqt6multimedia6).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-dejavu-core, xdg-utils")
include(CPack)
