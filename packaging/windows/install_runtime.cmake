# Installs the DLLs the Windows programs and plugins import, followed through
# the DLLs' own imports, from RKV210_RUNTIME_DIRS. CMake reports a PE file's
# imports in lower case, and on the Linux build machine the folders are case
# sensitive ("Qt6Core.dll"), so names are matched without regard to case.
# Whatever no folder holds is Windows' own (KERNEL32, USER32, ...).
# Set before including: RKV210_EXECUTABLES, RKV210_MODULES,
# RKV210_RUNTIME_DIRS, RKV210_OBJDUMP.
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${RKV210_OBJDUMP})

set(candidates)
foreach(dir ${RKV210_RUNTIME_DIRS})
  file(GLOB dlls ${dir}/*.dll)
  list(APPEND candidates ${dlls})
endforeach()

set(installed)
set(system)
set(queue)
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES ${RKV210_EXECUTABLES}
  MODULES ${RKV210_MODULES}
  PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
  UNRESOLVED_DEPENDENCIES_VAR queue)
while(queue)
  list(POP_FRONT queue wanted)
  string(TOLOWER "${wanted}" wanted)
  if(wanted IN_LIST installed OR wanted IN_LIST system)
    continue()
  endif()
  set(match)
  foreach(candidate ${candidates})
    get_filename_component(name ${candidate} NAME)
    string(TOLOWER "${name}" name)
    if(name STREQUAL wanted)
      set(match ${candidate})
      break()
    endif()
  endforeach()
  if(NOT match)
    list(APPEND system ${wanted})
    continue()
  endif()
  file(INSTALL ${match} DESTINATION "${CMAKE_INSTALL_PREFIX}")
  list(APPEND installed ${wanted})
  file(GET_RUNTIME_DEPENDENCIES
    LIBRARIES ${match}
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
    UNRESOLVED_DEPENDENCIES_VAR more)
  list(APPEND queue ${more})
endwhile()
list(SORT system)
message(STATUS "DLLs installed beside the programs: ${installed}")
message(STATUS "Windows' own DLLs imported: ${system}")
