# packaging.cmake - `cpack -G DEB` makes two Debian packages from what
# `cmake --install` installs, one per install component:
#   lumiro_VERSION_ARCH.deb         everything installed without a component:
#                                   lumiro and lumiro-gui, the PDF renderer
#                                   libexec/lumiro/lumiro-pdf-render, the shipped weights,
#                                   the manual page, the bash completion, the
#                                   desktop entry and the icons (the developer
#                                   tool lumiro-dev has no install rule: no
#                                   package holds it);
#   python3-lumiro_VERSION_ARCH.deb the `python` component (python/): the
#                                   lumiro Python package with its own weights
#                                   and its own copy of the PDF renderer,
#                                   and the lumiro-dask command.
# The Python package needs nothing of the main one, nor the main one of it.
# The runtime dependencies of the programs and of the compiled module come
# from dpkg-shlibdeps.
include(GNUInstallDirs)
set(CPACK_PACKAGE_NAME lumiro)
set(CPACK_PACKAGE_VENDOR "Lumiro")
set(CPACK_PACKAGE_CONTACT "Lumiro developers <lumiro@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "optical character recognition of printed pages")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Lumiro reads printed pages set in a Times-like typeface: PNG, TIFF, JPEG, PNM,\n"
    "GIF, WebP, BMP and PDF scans in; text, TSV, hOCR, ALTO or searchable PDF out.\n"
    "It separates the page into characters and classifies each with a small\n"
    "neural network and fixed rules. This package holds the command lumiro, the\n"
    "desktop application lumiro-gui and the shipped network weights.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/lumiro")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumiro
        RENAME copyright)

# One package per component.  Install rules without a component belong to
# CMake's default component, "Unspecified": the main package keeps its name.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME lumiro)
set(CPACK_DEBIAN_UNSPECIFIED_FILE_NAME DEB-DEFAULT)
# Each package's description is the summary line, then its own text.
set(CPACK_COMPONENT_UNSPECIFIED_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
if(LUMIRO_PYTHON)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-lumiro)
  set(CPACK_DEBIAN_PYTHON_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The compiled module is built for one CPython version (python/ names it).
  math(EXPR next_minor "${LUMIRO_PYTHON_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${LUMIRO_PYTHON_MAJOR}.${LUMIRO_PYTHON_MINOR}~), python3 (<< ${LUMIRO_PYTHON_MAJOR}.${next_minor}~), python3-numpy")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-dask, python3-distributed")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "ocrmypdf")
  string(CONCAT CPACK_COMPONENT_PYTHON_DESCRIPTION
      "Lumiro reads printed pages set in a Times-like typeface. This package holds\n"
      "the Python module lumiro (pages from files, bytes or numpy arrays; text,\n"
      "lines, words and characters with their boxes and confidences; TSV, hOCR,\n"
      "ALTO and PDF text layers), its own copy of the network weights, the OCRmyPDF\n"
      "plugin lumiro.ocrmypdf (ocrmypdf --plugin lumiro.ocrmypdf in.pdf out.pdf), and\n"
      "lumiro-dask, which spreads pages over a Dask cluster.")
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-lumiro RENAME copyright
          COMPONENT python)
endif()
include(CPack)
