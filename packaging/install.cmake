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

# The changelog and the manual pages (English, and Russian under ru) go in
# compressed as Debian wants them (gzip -9n: no name and no time stamp, so
# the bytes repeat).
find_program(RKV210_GZIP gzip)
if(RKV210_GZIP)
  set(compressed)
  set(pages rkv210-cli.1)
  if(TARGET rkv210)
    list(APPEND pages rkv210.1)
  endif()
  set(sources changelog)
  foreach(page ${pages})
    list(APPEND sources man/${page} man/ru/${page})
  endforeach()
  foreach(source ${sources})
    set(target ${CMAKE_BINARY_DIR}/packaging/${source}.gz)
    get_filename_component(folder ${target} DIRECTORY)
    add_custom_command(OUTPUT ${target}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                       COMMAND ${RKV210_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/${source} > ${target}
                       DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${source} VERBATIM)
    list(APPEND compressed ${target})
  endforeach()
  add_custom_target(rkv210_package_docs ALL DEPENDS ${compressed})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  foreach(page ${pages})
    install(FILES ${CMAKE_BINARY_DIR}/packaging/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/man/ru/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME rkv210)
set(CPACK_PACKAGE_VENDOR "VELTRO-208 configurator")
# The maintainer's address: set it to the real one for a repository.
set(RKV210_MAINTAINER "VELTRO-208 configurator maintainers <rkv210@veltro208.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${RKV210_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator for the VELTRO-208 I/O expansion module")
# Lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "Configures, updates and calibrates the VELTRO-208 I/O expansion module\n\
over USB: rkv210, the window (Russian user interface), and rkv210-cli, the\n\
same operations from the command line for production lines and scripts.\n\
Installs the udev rule that gives the user at the seat access to the module.")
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
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
