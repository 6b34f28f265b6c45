# Fails when a source outside the places that may use Qt includes a Qt header. The rule, by path:
# - product code includes Qt only in a qt/ folder (platform/ui/qt, platform/gdi/qt) and in host/;
#   every other header and source, public or not, builds without Qt, so whoever includes a
#   platform header does not need Qt;
# - tests include Qt only where they drive the Qt back ends or the host themselves:
#   tests/platform/ui, tests/platform/gdi, tests/controls (user controls in real widgets),
#   tests/host, tests/e2e (real windows on a virtual screen) and any tests/**/qt/ folder (the
#   shared start-up of a Qt application);
# - the benchmarks and the developer tools (bench/, tools/) show real windows and may include Qt.
set(areas platform plugin encoder anchor html site settings forms controls resources modules cli host fuzz
          tests bench tools)
set(patterns "")
foreach(area IN LISTS areas)
  foreach(ext h hpp cpp cc c inc)
    list(APPEND patterns "${SOURCE_DIR}/${area}/*.${ext}")
  endforeach()
endforeach()
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" ${patterns})
set(allowed "(^|/)qt/|^host/|^tests/(platform/ui|platform/gdi|controls|host|e2e)/|^bench/|^tools/")
set(offenders "")
set(checked 0)
foreach(source IN LISTS sources)
  if(source MATCHES "${allowed}")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  # <QWidget>, <QtCore/QString>, and the lower-case forms such as <qglobal.h>.
  file(STRINGS "${SOURCE_DIR}/${source}" lines
       REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q|q[a-z0-9_]*\\.h[>\"])")
  if(lines)
    list(APPEND offenders "${source}")
  endif()
endforeach()
if(offenders)
  message(FATAL_ERROR "sources that include Qt outside the Qt back ends and the host: ${offenders}")
endif()
message(STATUS "${checked} sources outside the Qt back ends and the host, none includes Qt")
