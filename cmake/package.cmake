# Installation rules and the Debian package (`cpack -G DEB`, or scripts/package).
# `cmake --install` puts the client, its web view module, its application menu entry and its icon
# (hicolor theme) under the prefix; the package holds the same files below /usr, with its
# dependencies worked out by dpkg-shlibdeps from the libraries the binary and the module link.
if(APPLE OR NOT TARGET korvane-client)
  return()
endif()

include(GNUInstallDirs)

install(TARGETS korvane-client RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS korvane_web_view LIBRARY DESTINATION ${KORVANE_WEB_VIEW_INSTALL_DIR})  # src/CMakeLists.txt
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/korvane-client.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/app_icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME korvane-client.png)

set(KORVANE_DEB_RELEASE 1)
set(KORVANE_DEB_VERSION "${PROJECT_VERSION}-${KORVANE_DEB_RELEASE}")

set(CPACK_PACKAGE_NAME korvane-client)
set(CPACK_PACKAGE_VENDOR "${KORVANE_COMPANY_NAME_EN}")
set(CPACK_PACKAGE_CONTACT "${KORVANE_COMPANY_NAME_EN} <${KORVANE_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Korvane IT services")
# The extended description; CPack puts the summary above it as the synopsis.
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "A tray application for the customers of an IT-services provider: it shows the\n"
       "computer's inventory, reports hardware, software and disk health, keeps a push\n"
       "connection for notifications and commands, and updates itself.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # korvane-client_<version>-<release>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KORVANE_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The pages are in Traditional Chinese (a CJK font shows them); smartctl gives the disks' health.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "smartmontools")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian wants the copyright and a compressed changelog in the package's doc folder.
set(KORVANE_DEB_DOC ${CMAKE_BINARY_DIR}/packaging/doc)
configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/changelog.in ${KORVANE_DEB_DOC}/changelog.Debian @ONLY)
add_custom_command(
  OUTPUT ${KORVANE_DEB_DOC}/changelog.Debian.gz
  COMMAND gzip -9n -c ${KORVANE_DEB_DOC}/changelog.Debian > ${KORVANE_DEB_DOC}/changelog.Debian.gz
  DEPENDS ${KORVANE_DEB_DOC}/changelog.Debian
  VERBATIM)
add_custom_target(korvane_package_doc ALL DEPENDS ${KORVANE_DEB_DOC}/changelog.Debian.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/copyright ${KORVANE_DEB_DOC}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvane-client)

include(CPack)
