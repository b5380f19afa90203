# cpack -G DEB in the build folder: one Debian package with the library, its header, the
# pkg-config file and CMake package, pondus-cli, pondus-board, pondus-serve with its systemd unit,
# their man pages, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pondus)
set(CPACK_PACKAGE_VENDOR pondus)
set(CPACK_PACKAGE_CONTACT "pondus developers <pondus@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "driver for the A/D board of a retail weighing scale on an RS-232 line")
set(CPACK_PACKAGE_DESCRIPTION
    "libpondus drives the A/D board of a retail scale (Zantor, Telvo, Orvel, Sivra and Quavin families) over a serial line, with a flat C interface. pondus-cli runs every board operation from a shell; pondus-board is a virtual board on a pseudo-terminal. pondus-serve serves the scale over HTTP on the local machine for point-of-sale software in a browser.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# The package's Depends from the libraries its files link (dpkg-shlibdeps, in dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
