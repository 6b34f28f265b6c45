# Fails when a source of glyphveil's engine or of the libraries below it includes a header from a
# layer above it. What each folder may include, by path:
# - encoder/: encoder/ and platform/text/ (header-only helpers);
# - anchor/: anchor/, encoder/ and platform/text/;
# - html/: html/ and platform/text/;
# - site/: site/, html/, anchor/, encoder/, platform/text/ and the descriptor owners
#   (platform/posix_handles.h, platform/unique_handle.h) and the metadata a replacing file keeps
#   (platform/file_metadata.h), all header-only; never cli/.
set(rules
  "encoder|^(encoder|platform/text)/"
  "anchor|^(anchor|encoder|platform/text)/"
  "html|^(html|platform/text)/"
  "site|^(site|html|anchor|encoder|platform/text)/|^platform/(posix_handles|unique_handle|file_metadata)\\.h$")
set(offenders "")
set(checked 0)
foreach(rule IN LISTS rules)
  string(FIND "${rule}" "|" bar)
  string(SUBSTRING "${rule}" 0 ${bar} folder)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${rule}" ${from} -1 allowed)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h"
       "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "${allowed}")
        list(APPEND offenders "${source} includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no source found below ${SOURCE_DIR}")
endif()
if(offenders)
  message(FATAL_ERROR "includes from a layer above: ${offenders}")
endif()
message(STATUS "${checked} sources of the engine and below, each includes only its own layers")
