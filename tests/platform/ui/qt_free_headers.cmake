# Fails when a header of the product outside the Qt back ends (platform/ui/qt, platform/gdi/qt)
# and the host includes Qt: whoever includes a platform header must not need Qt.
file(GLOB_RECURSE headers RELATIVE "${SOURCE_DIR}"
     "${SOURCE_DIR}/platform/*.h" "${SOURCE_DIR}/plugin/*.h" "${SOURCE_DIR}/encoder/*.h"
     "${SOURCE_DIR}/settings/*.h" "${SOURCE_DIR}/forms/*.h" "${SOURCE_DIR}/controls/*.h"
     "${SOURCE_DIR}/resources/*.h" "${SOURCE_DIR}/cli/*.h")
set(offenders "")
foreach(header IN LISTS headers)
  if(header MATCHES "^platform/(ui|gdi)/qt/")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${header}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*<Q")
  if(lines)
    list(APPEND offenders "${header}")
  endif()
endforeach()
if(offenders)
  message(FATAL_ERROR "headers that include Qt: ${offenders}")
endif()
list(LENGTH headers count)
message(STATUS "${count} headers, none includes Qt")
