# What the Debian package (debian/) takes from the install beyond cmake/Install.cmake: the
# description for software centres (AppStream) and the manual page. debhelper adds the rest:
# the copyright file, the changelog, NEWS.Debian and the stripping.
#   <prefix>/share/metainfo/example.tarvolink_notify.notifier.metainfo.xml
#   <prefix>/share/man/man1/tarvolink-notify.1
#
# The project's version above is the one place the upstream version is written; the Debian
# changelog's newest entry must carry it, followed by the Debian revision.
set(tn_changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tn_changelog})
file(STRINGS ${tn_changelog} tn_changelog_head LIMIT_COUNT 1)
if(NOT tn_changelog_head MATCHES "^tarvolink-notify \\(${PROJECT_VERSION}-[0-9A-Za-z.+~]+\\) ")
    message(FATAL_ERROR "debian/changelog does not begin with version ${PROJECT_VERSION} and a "
                        "Debian revision: ${tn_changelog_head}")
endif()

# The description for software centres lists the releases of the changelog, newest first:
# each upstream version once, from the first line of its entries, with the date (Debian's
# "Thu, 24 Dec 2026 12:00:00 +0000") of its oldest entry, the one that brought it.
file(STRINGS ${tn_changelog} tn_changelog_lines REGEX "^(tarvolink-notify \\(| -- )")
set(tn_release_versions)
set(tn_release_dates)
set(tn_last "")
set(tn_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
foreach(line IN LISTS tn_changelog_lines)
    if(line MATCHES "^tarvolink-notify \\(([^)-]+)(-[^)]*)?\\)")
        set(tn_entry_version "${CMAKE_MATCH_1}")
    elseif(line MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        list(FIND tn_months "${CMAKE_MATCH_2}" tn_month)
        math(EXPR tn_month "${tn_month} + 1")
        math(EXPR tn_day "${CMAKE_MATCH_1}")
        foreach(part tn_month tn_day)
            if(${part} LESS 10)
                set(${part} "0${${part}}")
            endif()
        endforeach()
        set(tn_date "${CMAKE_MATCH_3}-${tn_month}-${tn_day}")
        if(tn_entry_version STREQUAL tn_last)
            list(POP_BACK tn_release_dates)
        else()
            list(APPEND tn_release_versions "${tn_entry_version}")
            set(tn_last "${tn_entry_version}")
        endif()
        list(APPEND tn_release_dates "${tn_date}")
    endif()
endforeach()
set(TN_RELEASES "")
foreach(version date IN ZIP_LISTS tn_release_versions tn_release_dates)
    string(APPEND TN_RELEASES "    <release version=\"${version}\" date=\"${date}\"/>\n")
endforeach()
set(tn_metainfo ${PROJECT_BINARY_DIR}/packaging/${TN_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/assets/tarvolink-notify.metainfo.xml ${tn_metainfo} @ONLY)

install(FILES ${tn_metainfo} DESTINATION ${TN_INSTALL_DATA_DIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/assets/tarvolink-notify.1
        DESTINATION ${TN_INSTALL_DATA_DIR}/man/man1)
