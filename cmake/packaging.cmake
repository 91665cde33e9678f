# packaging.cmake - `cpack -G DEB` makes lumiro_VERSION_ARCH.deb from what
# `cmake --install` installs: lumiro and lumiro-gui, the shipped weights,
# the manual page, the bash completion, the desktop entry and the icons.
# The runtime dependencies come from dpkg-shlibdeps over the programs.
include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME lumiro)
set(CPACK_PACKAGE_VENDOR "Lumiro")
set(CPACK_PACKAGE_CONTACT "Lumiro developers <lumiro@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "optical character recognition of printed pages")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Lumiro reads printed pages set in a Times-like typeface: PNG, TIFF, JPEG, PNM,\n"
    "GIF, WebP, BMP and PDF scans in, text, TSV or hOCR out. It separates the page\n"
    "into characters and classifies each with a small neural network and fixed\n"
    "rules. This package holds the command lumiro, the desktop application\n"
    "lumiro-gui and the shipped network weights.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/lumiro")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumiro
        RENAME copyright)
include(CPack)
