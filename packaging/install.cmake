# Installation and the Debian package: the two programs in bin, the desktop
# entry, the icon in the hicolor theme sizes, the udev rule in the system
# udev rules folder (below the prefix: with the prefix /usr, as the package
# has it, that is /usr/lib/udev/rules.d, which udev reads).
include(GNUInstallDirs)

set(RKV210_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING "udev rules folder, relative to the prefix")

install(TARGETS rkv210-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET rkv210)
  install(TARGETS rkv210 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The rest belongs to a Linux desktop and its Debian package.
if(NOT UNIX OR APPLE)
  return()
endif()
if(TARGET rkv210)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/rkv210.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/ui/images/app_${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME rkv210.png)
  endforeach()
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/70-veltro208.rules DESTINATION ${RKV210_UDEV_RULES_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME rkv210)
set(CPACK_PACKAGE_VENDOR "VELTRO-208 configurator")
set(CPACK_PACKAGE_CONTACT "VELTRO-208 configurator maintainers <rkv210@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator for the VELTRO-208 I/O expansion module")
set(CPACK_PACKAGE_DESCRIPTION "Configures, updates and calibrates the VELTRO-208 I/O expansion module over USB:\n\
rkv210, the window (Russian user interface), and rkv210-cli, the same operations\n\
from the command line for production lines and scripts. Installs the udev rule\n\
that gives the user at the seat access to the module.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps; Qt's platform
# plugin is loaded at run time and named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET rkv210)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, udev")
else()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
