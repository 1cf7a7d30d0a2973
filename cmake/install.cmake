# Installation and the Debian package: the programs and the simulated TNC, their manual pages, and the
# station kit as an example to copy. `cmake --install build` and `cpack --config build/CPackConfig.cmake`.
# Laid out as Debian wants it: manual pages and the changelog compressed, the copyright file in the doc
# directory, binaries stripped.
include(GNUInstallDirs)
# The documentation goes where Debian keeps a package's: /usr/share/doc/<package>.
set(station_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/satellite-station)

install(TARGETS zav drim teb nux sked track status tnc-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# gzip -9n: the same bytes from every build (no name, no time stamp in the header).
set(station_compressed ${CMAKE_BINARY_DIR}/compressed)
set(station_compressed_files)
foreach(source docs/man/zav.1 docs/man/drim.1 docs/man/teb.1 docs/man/nux.1 docs/man/sked.1 docs/man/track.1
               docs/man/status.1 docs/man/tnc-sim.1 docs/man/station.5 docs/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${station_compressed}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${station_compressed}
    COMMAND sh -c "gzip -9n -c '${PROJECT_SOURCE_DIR}/${source}' > '${station_compressed}/${name}.gz'"
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND station_compressed_files ${station_compressed}/${name}.gz)
endforeach()
add_custom_target(station_compressed_docs ALL DEPENDS ${station_compressed_files})
install(FILES ${station_compressed}/zav.1.gz ${station_compressed}/drim.1.gz ${station_compressed}/teb.1.gz
              ${station_compressed}/nux.1.gz ${station_compressed}/sked.1.gz ${station_compressed}/track.1.gz
              ${station_compressed}/status.1.gz ${station_compressed}/tnc-sim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${station_compressed}/station.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES docs/copyright ${station_compressed}/changelog.gz DESTINATION ${station_docdir})

# The service: STATION.BAT in the detached tmux session "station" (system and user units).
install(PROGRAMS service/station-service DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/satellite-station)
install(FILES service/satellite-station.service DESTINATION lib/systemd/system)
install(FILES service/satellite-station.user.service DESTINATION lib/systemd/user RENAME satellite-station.service)
install(DIRECTORY examples/station DESTINATION ${station_docdir}/examples USE_SOURCE_PERMISSIONS
        PATTERN ".gitattributes" EXCLUDE)
# The kit again where the package's own data lives (a doc directory may be left out of an installation): the
# station directory of the system user "station" is copied from it on the first install.
install(DIRECTORY examples/station DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/satellite-station USE_SOURCE_PERMISSIONS
        PATTERN ".gitattributes" EXCLUDE)
install(PROGRAMS scripts/make-listing scripts/make-orbit-file DESTINATION ${station_docdir}/examples)
install(FILES README.md DESTINATION ${station_docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME satellite-station)
set(CPACK_PACKAGE_VENDOR "Satellite station developers")
set(CPACK_PACKAGE_CONTACT "Satellite station developers <station@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Programs that run an amateur-radio satellite station unattended")
# One description line a list item: Debian wants them under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "zav counts down to the next pass and hands it over to the station's batch"
    "files, drim turns a pass listing into its pass file, teb writes fresh"
    "Keplerian elements into the tracking program's orbit file, nux guards a"
    "pass through a packet-radio TNC on a serial port, sked predicts the"
    "passes from current element sets, track follows a pass with the antenna"
    "and the radio, and status shows the station, its coming passes and its"
    "history on web pages and calls for help.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser makes the system user "station" (postinst); curl fetches the element files, Hamlib's utilities
# hold the rotator and rig daemons.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tmux, procps, adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "curl, libhamlib-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
