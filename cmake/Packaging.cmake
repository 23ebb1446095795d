# Installing and the Debian package (cpack -G DEB in the build folder).
#
# Installed: the window, kvor-cli and the simulated sensor, their manual pages (made at build
# time from each program's --help and packaging/man/), kvor-cli's bash completion, the desktop
# entry, the icon, the AppStream metainfo and the logos; in the package also the copyright
# file and the Debian changelog. Settings then live per user (the program's folder is not
# writable).
#
# The Python module (src/python) goes into the same package, with the interpreter it was
# built for and numpy among the Depends.
include(GNUInstallDirs)
set(KVOR_PYTHON_INSTALL_DIR lib/python3/dist-packages)

install(TARGETS kvor-mx-scope kvor-cli kvor-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/desktop/kvor-mx-scope.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/desktop/kvor-mx-scope.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES resources/logo_dravon.bmp resources/logo_pellim.bmp resources/logo_quorra.bmp
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kvor-mx-scope)
install(FILES resources/desktop/org.kvor.MxScope.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# bash-completion loads it when kvor-cli is first completed.
install(FILES packaging/bash-completion/kvor-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# kvor-cli monitor as a service (kvor-monitor@INSTANCE reads /etc/kvor/monitor-INSTANCE.conf),
# with an example of its settings and targets files. Debian 12 keeps units in /lib.
install(FILES packaging/systemd/kvor-monitor@.service DESTINATION /lib/systemd/system)
install(FILES packaging/examples/monitor.conf packaging/examples/hall2.targets
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kvor-mx-scope/examples)

# The Debian revision and the date of this release come from the top entry of the changelog,
# which must name this version.
set(KVOR_DEBIAN_REVISION 1)
file(STRINGS packaging/debian/changelog changelogTop LIMIT_COUNT 1)
file(STRINGS packaging/debian/changelog changelogSignature REGEX "^ -- " LIMIT_COUNT 1)
if(NOT changelogTop MATCHES "^kvor-mx-scope \\(${PROJECT_VERSION}-${KVOR_DEBIAN_REVISION}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog: the top entry is '${changelogTop}', "
                        "not version ${PROJECT_VERSION}-${KVOR_DEBIAN_REVISION}")
endif()
if(NOT changelogSignature MATCHES ", ([0-9]+ [A-Z][a-z][a-z] [0-9]+) ")
    message(FATAL_ERROR "packaging/debian/changelog: no date in '${changelogSignature}'")
endif()
set(KVOR_RELEASE_DATE ${CMAKE_MATCH_1})

# Manual pages and the changelog, compressed as Debian wants them (gzip -9n).
set(manDir ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${manDir})
set(manPages)
foreach(page
        "kvor-mx-scope|configure and monitor K-VOR-MX laser line sensors"
        "kvor-cli|configure, check and log K-VOR-MX laser line sensors from scripts"
        "kvor-sim|simulated K-VOR-MX laser line sensor on TCP and pseudo-terminals")
    string(REPLACE "|" ";" page "${page}")
    list(GET page 0 program)
    list(GET page 1 summary)
    set(extra ${PROJECT_SOURCE_DIR}/packaging/man/${program}.extra)
    add_custom_command(
        OUTPUT ${manDir}/${program}.1.gz
        # A sanitized build reports Qt's memory still held at exit; not this page's business.
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
                sh ${PROJECT_SOURCE_DIR}/packaging/man/make-manpage.sh $<TARGET_FILE:${program}>
                "${summary}" ${PROJECT_VERSION} "${KVOR_RELEASE_DATE}" ${extra}
                ${manDir}/${program}.1.gz
        DEPENDS ${program} ${extra} ${PROJECT_SOURCE_DIR}/packaging/man/make-manpage.sh
                ${PROJECT_SOURCE_DIR}/packaging/man/help2roff.awk
        COMMENT "Manual page of ${program}"
        VERBATIM)
    list(APPEND manPages ${manDir}/${program}.1.gz)
endforeach()
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/changelog.Debian.gz
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" -- ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
            ${CMAKE_BINARY_DIR}/changelog.Debian.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
    VERBATIM)
add_custom_target(manpages ALL DEPENDS ${manPages} ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(docDir ${CMAKE_INSTALL_DATADIR}/doc/kvor-mx-scope)
install(FILES packaging/debian/copyright ${CMAKE_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${docDir})

# The Debian package. Depends: the shared libraries the binaries link (dpkg-shlibdeps), and
# the plugins Qt loads at run time that no binary links: the platform plugins (xcb, wayland,
# offscreen) and the SVG icon engine and image format of the window icon (libqt6svg6 on
# Debian 12).
set(KVOR_DEBIAN_DEPENDS "qt6-qpa-plugins, libqt6svg6")
# The Python module, where it was built (src/python says what it needs).
get_property(kvorPythonDepends GLOBAL PROPERTY KVOR_PYTHON_DEBIAN_DEPENDS)
if(kvorPythonDepends)
    string(APPEND KVOR_DEBIAN_DEPENDS ", ${kvorPythonDepends}")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvor-mx-scope)
set(CPACK_PACKAGE_VENDOR "K-VOR-MX-Scope developers")
set(CPACK_PACKAGE_CONTACT "K-VOR-MX-Scope developers <kvor-mx-scope@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure and monitor K-VOR-MX laser line sensors")
set(CPACK_PACKAGE_DESCRIPTION
    "K-VOR-MX-Scope talks to one K-VOR-MX laser line sensor over RS-232 or TCP/IP.
It identifies the sensor, reads and writes its parameter set, shows live
measurement values as a roll chart with a history of up to ten minutes and the
raw video signal of the line sensor, records series of samples, and reads and
writes the calibration.

The package holds the desktop program kvor-mx-scope, kvor-cli for scripts and
production lines (identify, parameter files, teach, measurement logs,
calibration; no display needed; monitor streams many sensors to an MQTT
broker, also as the service kvor-monitor@), and kvor-sim, a simulated sensor
that speaks the same protocol over TCP and pseudo-terminals.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)  # release builds carry no debug information to keep
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kvor-mx-scope_<version>-<revision>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KVOR_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${KVOR_DEBIAN_DEPENDS}")
# Without any font the window's texts are empty boxes; any desktop has one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
