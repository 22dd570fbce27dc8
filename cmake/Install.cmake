# Install rules (program folder, desktop entry, icon).
#
# The program keeps its files beside itself, so the install lays out one program folder:
#   <prefix>/lib/tarvolink-notify/tarvolink-notify   the program
#   <prefix>/lib/tarvolink-notify/categories.txt     the exchange's category list
#   <prefix>/lib/tarvolink-notify/notify.wav         the notification sound
# The settings file tarvolink-notify.INI appears there on the first save, so the folder has
# to be writable by the user who runs the program: install per user with
# `cmake --install <build> --prefix ~/.local`. The menu entry and the icon go to
#   <prefix>/share/applications/tarvolink-notify.desktop
#   <prefix>/share/icons/hicolor/scalable/apps/tarvolink-notify.svg

set(TN_INSTALL_PROGRAM_DIR "lib/tarvolink-notify"
    CACHE STRING "The program folder: relative to the install prefix, or absolute")
set(TN_INSTALL_DATA_DIR "share"
    CACHE STRING "Where the menu entry and the icon go: relative to the install prefix, or absolute")

install(TARGETS tarvolink-notify RUNTIME DESTINATION ${TN_INSTALL_PROGRAM_DIR})
install(FILES ${TN_PROGRAM_FILES} DESTINATION ${TN_INSTALL_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/assets/tarvolink-notify.svg
        DESTINATION ${TN_INSTALL_DATA_DIR}/icons/hicolor/scalable/apps)

# The menu entry names the program by its full path, which is known only when installing
# (`cmake --install --prefix` may change the prefix), so it is written then.
install(CODE "
    set(tn_program_dir \"${TN_INSTALL_PROGRAM_DIR}\")
    set(tn_data_dir \"${TN_INSTALL_DATA_DIR}\")
    set(tn_desktop_template \"${PROJECT_SOURCE_DIR}/assets/tarvolink-notify.desktop\")
    set(tn_desktop_file \"${PROJECT_BINARY_DIR}/tarvolink-notify.desktop\")
")
install(CODE [==[
    foreach(dir tn_program_dir tn_data_dir)
        if(NOT IS_ABSOLUTE "${${dir}}")
            set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
        endif()
    endforeach()
    # Inside the quotes of the entry's Exec key, backslash, double quote, backtick and dollar
    # take a backslash and a percent sign is doubled; then, as in every value of the file,
    # each backslash is written twice.
    set(exec "${tn_program_dir}/tarvolink-notify")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "\"" "\\\"" exec "${exec}")
    string(REPLACE "`" "\\`" exec "${exec}")
    string(REPLACE "$" "\\$" exec "${exec}")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "%" "%%" exec "${exec}")
    set(TN_DESKTOP_EXEC "\"${exec}\"")
    configure_file("${tn_desktop_template}" "${tn_desktop_file}" @ONLY)
    file(INSTALL DESTINATION "${tn_data_dir}/applications" TYPE FILE FILES "${tn_desktop_file}")
]==])
