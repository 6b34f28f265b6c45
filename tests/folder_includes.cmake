# Fails when a source includes from a folder it must not lean on. The tools of cli/ and the host
# of host/ stand side by side: neither includes the other's headers; what both need of a module
# file is in modules/, which includes neither of them.
set(rules
    "cli:^(host|tests)/"
    "host:^cli/"
    "modules:^(host|cli|forms|controls|plugin|settings)/")
set(offenders "")
foreach(rule IN LISTS rules)
  string(REPLACE ":" ";" parts "${rule}")
  list(GET parts 0 area)
  list(GET parts 1 refused)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${area}/*.h"
       "${SOURCE_DIR}/${area}/*.cpp" "${SOURCE_DIR}/${area}/*.c")
  foreach(source IN LISTS sources)
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      if(included MATCHES "${refused}")
        list(APPEND offenders "${source} includes ${included}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offenders)
  message(FATAL_ERROR "includes across folders that stand apart: ${offenders}")
endif()
message(STATUS "cli/, host/ and modules/ include only what they may")
