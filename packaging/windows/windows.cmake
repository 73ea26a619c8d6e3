# The Windows side of the build: the icon and version resource of both
# programs, the GUI subsystem for the window, and an installed folder that
# runs on its own: the programs, the DLLs they import (found from their
# imports, not from a list), Qt's plugins and Qt's Russian translations.
# Included from the top-level list when building for Windows.

enable_language(RC)

# The program icon, made from the icon's PNG sizes.
find_program(RKV210_CONVERT NAMES convert REQUIRED)
set(RKV210_ICO ${CMAKE_BINARY_DIR}/packaging/rkv210.ico)
set(icon_pngs)
foreach(size 16 32 48 64 128 256)
  list(APPEND icon_pngs ${CMAKE_SOURCE_DIR}/ui/images/app_${size}.png)
endforeach()
add_custom_command(OUTPUT ${RKV210_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${RKV210_CONVERT} ${icon_pngs} ${RKV210_ICO}
  DEPENDS ${icon_pngs} VERBATIM)
add_custom_target(rkv210_icon DEPENDS ${RKV210_ICO})

# rkv210_windows_resource(target description): the icon and the version.
function(rkv210_windows_resource target description)
  set(RC_FILE_NAME ${target}.exe)
  set(RC_DESCRIPTION ${description})
  set(RC_ICON ${RKV210_ICO})
  set(rc ${CMAKE_BINARY_DIR}/packaging/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${RKV210_ICO})
  add_dependencies(${target} rkv210_icon)
endfunction()

rkv210_windows_resource(rkv210-cli "Конфигуратор VELTRO-208, командная строка")
if(TARGET rkv210)
  set_target_properties(rkv210 PROPERTIES WIN32_EXECUTABLE ON)
  rkv210_windows_resource(rkv210 "Конфигуратор VELTRO-208")
endif()
# The MinGW runtime is linked in its DLLs; a console program stays a console one.
set_target_properties(rkv210-cli PROPERTIES WIN32_EXECUTABLE OFF)

# Where the DLLs the programs import come from: Qt's own, the compiler's runtime.
get_target_property(rkv210_qmake_core Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT rkv210_qmake_core)
  get_target_property(rkv210_qmake_core Qt6::Core LOCATION)
endif()
get_filename_component(RKV210_QT_BIN ${rkv210_qmake_core} DIRECTORY)
get_filename_component(RKV210_QT_ROOT ${RKV210_QT_BIN} DIRECTORY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE rkv210_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(RKV210_GCC_DLL_DIR ${rkv210_libstdcxx} DIRECTORY)
set(RKV210_RUNTIME_DIRS ${RKV210_QT_BIN} ${RKV210_GCC_DLL_DIR} /usr/x86_64-w64-mingw32/lib)

# The test programs run under Wine (ctest puts this script before each), with
# Qt's and the compiler's DLLs on Wine's search path; wine-run.sh in
# tools/windows holds the settings.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/wine-run.sh CONTENT "#!/bin/sh
RKV210_WINE_DLL_DIRS='${RKV210_RUNTIME_DIRS}' exec '${CMAKE_SOURCE_DIR}/tools/windows/wine-run.sh' \"\$@\"
" @ONLY)
file(CHMOD ${CMAKE_BINARY_DIR}/wine-run.sh PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)

# Qt's plugins the programs load: the Windows platform, the styles, the
# picture formats of the program's images (PNG is built into Qt; ICO for the
# Windows icon), and the offscreen platform the tests use.
set(RKV210_QT_PLUGINS
  platforms/qwindows.dll
  platforms/qoffscreen.dll
  styles/qwindowsvistastyle.dll
  imageformats/qico.dll)
set(RKV210_QM qtbase_ru.qm)
find_file(RKV210_QTBASE_RU ${RKV210_QM}
  PATHS /usr/share/qt6/translations NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

if(NOT TARGET rkv210)
  return()
endif()
foreach(plugin ${RKV210_QT_PLUGINS})
  get_filename_component(folder ${plugin} DIRECTORY)
  install(FILES ${RKV210_QT_ROOT}/plugins/${plugin} DESTINATION ${folder})
endforeach()
install(FILES ${RKV210_QTBASE_RU} DESTINATION translations)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION . RENAME copyright.txt)
set(plugin_paths)
foreach(plugin ${RKV210_QT_PLUGINS})
  list(APPEND plugin_paths ${RKV210_QT_ROOT}/plugins/${plugin})
endforeach()
install(CODE "
  set(RKV210_EXECUTABLES \"$<TARGET_FILE:rkv210>\" \"$<TARGET_FILE:rkv210-cli>\")
  set(RKV210_MODULES \"${plugin_paths}\")
  set(RKV210_RUNTIME_DIRS \"${RKV210_RUNTIME_DIRS}\")
  set(RKV210_OBJDUMP \"${CMAKE_OBJDUMP}\")
  include(\"${CMAKE_SOURCE_DIR}/packaging/windows/install_runtime.cmake\")
")
