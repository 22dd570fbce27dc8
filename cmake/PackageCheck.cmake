# Read by cpack before it makes the Debian package (CPACK_PROJECT_CONFIG_FILE): the program
# of the package must know /usr/lib/tarvolink-notify as the folder of a system-wide install,
# or root's settings would land there. A build configured with another prefix (CMake's
# default /usr/local, as in the README's build) makes no package.
set(tn_packaged_folder "${CPACK_TN_INSTALL_PROGRAM_DIR}")
if(NOT IS_ABSOLUTE "${tn_packaged_folder}")
    set(tn_packaged_folder "${CPACK_PACKAGING_INSTALL_PREFIX}/${tn_packaged_folder}")
endif()
if(NOT CPACK_TN_SYSTEM_PROGRAM_DIR STREQUAL tn_packaged_folder)
    message(FATAL_ERROR
        "The program of this build takes ${CPACK_TN_SYSTEM_PROGRAM_DIR} for the folder of a "
        "system-wide install, not the package's ${tn_packaged_folder}: make the package with "
        "tools/package.sh, or configure the build with -DCMAKE_INSTALL_PREFIX=/usr.")
endif()
