# Installation and the Debian package: the four programs and the simulated TNC, their manual pages, and the
# station kit as an example to copy. `cmake --install build` and `cpack --config build/CPackConfig.cmake`.
include(GNUInstallDirs)
# The documentation goes where Debian keeps a package's: /usr/share/doc/<package>.
set(station_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/satellite-station)

install(TARGETS zav drim teb nux sked tnc-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/man/zav.1 docs/man/drim.1 docs/man/teb.1 docs/man/nux.1 docs/man/sked.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/man/station.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(DIRECTORY examples/station DESTINATION ${station_docdir}/examples USE_SOURCE_PERMISSIONS
        PATTERN ".gitattributes" EXCLUDE)
install(PROGRAMS scripts/make-listing scripts/make-orbit-file DESTINATION ${station_docdir}/examples)
install(FILES README.md DESTINATION ${station_docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME satellite-station)
set(CPACK_PACKAGE_VENDOR "Satellite station developers")
set(CPACK_PACKAGE_CONTACT "Satellite station developers <station@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Programs that run an amateur-radio satellite station unattended")
set(CPACK_PACKAGE_DESCRIPTION
    "zav counts down to the next pass and hands it over to the station's batch files, drim turns a pass "
    "listing into its pass file, teb writes fresh Keplerian elements into the tracking program's orbit file, "
    "nux guards a pass through a packet-radio TNC on a serial port, and sked predicts the passes from current "
    "element sets.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
