# qbx_add_library(<name> <STATIC|SHARED|MODULE|OBJECT> [EXPORT_ALL] <sources>...)
#
# A library of the product, built the one way every library here is built:
# - position-independent code, since the static libraries end up in the module and the shared
#   platform library;
# - hidden symbols (and inline functions), so that a module exports only what its version script
#   names; EXPORT_ALL keeps the default visibility for qbxplatform, whose C++ interface the module
#   and the tools call;
# - the top of the tree as its include folder, handed on to whoever links it:
#   #include "platform/text/search.h".
function(qbx_add_library name kind)
  cmake_parse_arguments(L "EXPORT_ALL" "" "" ${ARGN})
  add_library(${name} ${kind} ${L_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(NOT L_EXPORT_ALL)
    set_target_properties(${name} PROPERTIES C_VISIBILITY_PRESET hidden
                                             CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  endif()
  if(kind STREQUAL "MODULE")
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  else()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  endif()
endfunction()
