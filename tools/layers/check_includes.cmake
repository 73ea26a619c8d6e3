# Checks that every source folder includes only its own layer and the layers
# below it:  cmake -DROOT=<checkout> -P check_includes.cmake
#
#   model       model
#   usb         + usb
#   operations  + app operations rules
#   ui, cli     + their own folder (ui never includes cli, cli never ui)
#   app/main.cpp is the window program's start-up and may include ui.
set(allowed_model model)
set(allowed_usb model usb)
set(allowed_operations model usb app operations rules)
set(allowed_ui model usb app operations rules ui)
set(allowed_cli model usb app operations rules cli)
set(layer_of_model model)
set(layer_of_usb usb)
set(layer_of_app operations)
set(layer_of_operations operations)
set(layer_of_rules operations)
set(layer_of_ui ui)
set(layer_of_cli cli)

set(failures "")
foreach(folder model usb app operations rules ui cli)
  set(layer ${layer_of_${folder}})
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  foreach(source ${sources})
    if(source STREQUAL "app/main.cpp")
      continue()
    endif()
    file(STRINGS ${ROOT}/${source} includes REGEX "^#include \"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" top "${line}")
      if(NOT top MATCHES "^(model|usb|app|operations|rules|ui|cli)$")
        continue()
      endif()
      list(FIND allowed_${layer} ${top} at)
      if(at EQUAL -1)
        string(APPEND failures "  ${source}: ${line} (the ${layer} layer may use: ${allowed_${layer}})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes across the layers:\n${failures}")
endif()
message(STATUS "Every include stays within its layer or below it.")
