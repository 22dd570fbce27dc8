# Install rules (program folder, data folder, a link to the program, desktop entry, icon).
#
# The install lays out
#   <prefix>/lib/tarvolink-notify/tarvolink-notify     the program, alone in its folder
#   <prefix>/share/tarvolink-notify/categories.txt     the exchange's category list
#   <prefix>/share/tarvolink-notify/notify.wav         the notification sound
# and a link <prefix>/bin/tarvolink-notify to the program. The program finds its data beside
# itself when it lies there (a build's or a copied program folder), otherwise in the data
# folder of the install it belongs to, which it knows by the way from its own folder
# (settings/ProgramFiles.h). When the user may write the program folder (per user:
# `cmake --install <build> --prefix ~/.local`), the settings file tarvolink-notify.INI
# appears there on the first save; otherwise (a read-only folder) in the user's folders. A
# system-wide install (TN_SYSTEM_PROGRAM_DIR below, the Debian package of debian/) keeps them
# there whoever runs it. The menu entry and the icon go to
#   <prefix>/share/applications/example.tarvolink_notify.notifier.desktop
#   <prefix>/share/icons/hicolor/scalable/apps/tarvolink-notify.svg

set(TN_INSTALL_PROGRAM_DIR "lib/tarvolink-notify"
    CACHE STRING "The program folder: relative to the install prefix, or absolute")
set(TN_INSTALL_DATA_DIR "share"
    CACHE STRING "Where the data folder, the menu entry and the icon go: relative to the install prefix, or absolute")
set(TN_INSTALL_BIN_DIR "bin"
    CACHE STRING "Where the link to the program goes: relative to the install prefix, or absolute")

# Absolute folders of the configured install.
foreach(dir PROGRAM DATA BIN)
    if(IS_ABSOLUTE "${TN_INSTALL_${dir}_DIR}")
        set(tn_${dir}_folder "${TN_INSTALL_${dir}_DIR}")
    else()
        set(tn_${dir}_folder "${CMAKE_INSTALL_PREFIX}/${TN_INSTALL_${dir}_DIR}")
    endif()
    cmake_path(NORMAL_PATH tn_${dir}_folder)
    string(REGEX REPLACE "(.)/$" "\\1" tn_${dir}_folder "${tn_${dir}_folder}")
endforeach()

# The program folder of a system-wide install. The program that runs from this folder never
# writes beside itself, whoever runs it, root included (settings/ProgramFiles.h); run from
# any other folder (the build folder, a copied folder, an install whose prefix is given only
# at install time, as in `cmake --install build --prefix ~/.local`) it is its own settings
# folder when it may write there. By default the program folder under the configured prefix:
# /usr/local/lib/tarvolink-notify, or /usr/lib/tarvolink-notify in the package's build.
set(TN_SYSTEM_PROGRAM_DIR ""
    CACHE PATH "The program folder of a system-wide install; empty for the program folder under CMAKE_INSTALL_PREFIX")
if(TN_SYSTEM_PROGRAM_DIR)
    set(tn_system_program_dir "${TN_SYSTEM_PROGRAM_DIR}")
    cmake_path(NORMAL_PATH tn_system_program_dir)
    string(REGEX REPLACE "(.)/$" "\\1" tn_system_program_dir "${tn_system_program_dir}")
else()
    set(tn_system_program_dir "${tn_PROGRAM_folder}")
endif()

# The data folder as seen from the program folder: ../../share/tarvolink-notify by default,
# whatever prefix the install is given.
file(RELATIVE_PATH tn_data_from_program "${tn_PROGRAM_folder}" "${tn_DATA_folder}/tarvolink-notify")
# The command by which an autostart entry starts the program of a system-wide install: the
# link's name where it lies in a folder on every session's PATH, its full path elsewhere.
if(tn_BIN_folder MATCHES "^/usr(/local)?/bin$")
    set(tn_system_command tarvolink-notify)
else()
    set(tn_system_command "${tn_BIN_folder}/tarvolink-notify")
endif()
target_compile_definitions(tn_settings PRIVATE
    TN_SYSTEM_PROGRAM_DIR="${tn_system_program_dir}"
    TN_DATA_FROM_PROGRAM="${tn_data_from_program}"
    TN_SYSTEM_COMMAND="${tn_system_command}")

# The id of the menu entry, which the software centres' description shares, and by which the
# program names itself to the desktop's tray and notification service.
set(TN_APP_ID example.tarvolink_notify.notifier)
target_compile_definitions(tn_desktop PRIVATE TN_DESKTOP_ENTRY="${TN_APP_ID}")

install(TARGETS tarvolink-notify RUNTIME DESTINATION ${TN_INSTALL_PROGRAM_DIR})
install(FILES ${TN_PROGRAM_FILES} DESTINATION ${TN_INSTALL_DATA_DIR}/tarvolink-notify)
install(FILES ${PROJECT_SOURCE_DIR}/assets/tarvolink-notify.svg
        DESTINATION ${TN_INSTALL_DATA_DIR}/icons/hicolor/scalable/apps)

# The menu entry starts the program by its command where the link lies in a folder on every
# session's PATH (/usr/bin, /usr/local/bin), and by its full path elsewhere (~/.local/bin is
# on the PATH only where the login shell put it there); its TryExec names the same program,
# so that the menu hides the entry once the program is gone. Both are known only when
# installing (`cmake --install --prefix` may change the prefix), so the entry is written then.
install(CODE "
    set(tn_app_id \"${TN_APP_ID}\")
    set(tn_program_dir \"${TN_INSTALL_PROGRAM_DIR}\")
    set(tn_data_dir \"${TN_INSTALL_DATA_DIR}\")
    set(tn_bin_dir \"${TN_INSTALL_BIN_DIR}\")
    set(tn_desktop_template \"${PROJECT_SOURCE_DIR}/assets/tarvolink-notify.desktop\")
    set(tn_desktop_folder \"${PROJECT_BINARY_DIR}/desktop-entries\")
")
install(CODE [==[
    foreach(dir tn_program_dir tn_data_dir tn_bin_dir)
        if(NOT IS_ABSOLUTE "${${dir}}")
            set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
        endif()
    endforeach()
    if(tn_bin_dir MATCHES "^/usr(/local)?/bin/?$")
        set(TN_DESKTOP_EXEC tarvolink-notify)
        set(TN_DESKTOP_TRYEXEC tarvolink-notify)
    else()
        # Inside the quotes of the entry's Exec key, backslash, double quote, backtick and
        # dollar take a backslash and a percent sign is doubled; then, as in every value of
        # the file (TryExec too), each backslash is written twice.
        set(program "${tn_program_dir}/tarvolink-notify")
        set(exec "${program}")
        string(REPLACE "\\" "\\\\" exec "${exec}")
        string(REPLACE "\"" "\\\"" exec "${exec}")
        string(REPLACE "`" "\\`" exec "${exec}")
        string(REPLACE "$" "\\$" exec "${exec}")
        string(REPLACE "\\" "\\\\" exec "${exec}")
        string(REPLACE "%" "%%" exec "${exec}")
        set(TN_DESKTOP_EXEC "\"${exec}\"")
        string(REPLACE "\\" "\\\\" TN_DESKTOP_TRYEXEC "${program}")
    endif()
    # Each destination writes its entry in a folder of its own: installs to other places
    # (a package being made beside a per-user install) may run at the same time.
    string(MD5 destination "$ENV{DESTDIR}${tn_data_dir}")
    set(tn_desktop_file "${tn_desktop_folder}/${destination}/${tn_app_id}.desktop")
    configure_file("${tn_desktop_template}" "${tn_desktop_file}" @ONLY)
    file(INSTALL DESTINATION "${tn_data_dir}/applications" TYPE FILE FILES "${tn_desktop_file}")

    # The link is relative, so the tree still holds together when it is moved (a package's
    # staging folder).
    file(RELATIVE_PATH link_target "${tn_bin_dir}" "${tn_program_dir}/tarvolink-notify")
    set(link "$ENV{DESTDIR}${tn_bin_dir}/tarvolink-notify")
    message(STATUS "Installing: ${link} -> ${link_target}")
    file(MAKE_DIRECTORY "$ENV{DESTDIR}${tn_bin_dir}")
    file(CREATE_LINK "${link_target}" "${link}" SYMBOLIC)
]==])
