# How the tree's code becomes libraries, so that each source is compiled once and the programs and
# the tests link what they use.

# qz_add_room(<room> [USES <room>...] [APART <source>...])
# A room of the portable program (a folder at the top of the tree) as the static library
# qz_<room>: every .cpp in the folder but those kept APART, linked to the rooms it USES (platform:
# what platform.h's functions come from), which are the ones scripts/check_layers.py lets it
# include. Static, so that a test of one part of a room takes only the objects that part calls.
function(qz_add_room room)
  cmake_parse_arguments(ARG "" "" "USES;APART" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(apart IN LISTS ARG_APART)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${apart})
  endforeach()
  add_library(qz_${room} STATIC ${sources})
  list(TRANSFORM ARG_USES PREPEND qz_)
  target_link_libraries(qz_${room} PUBLIC ${ARG_USES})
endfunction()

# qz_add_whole(<name> <part>...)
# An interface library for object libraries taken together: whatever links <name> links every
# part's objects and takes its usage requirements (CMake hands an object library's objects only to
# what links it directly). A program links the whole, or the parts it needs, never both: the
# objects would be linked twice.
function(qz_add_whole name)
  add_library(${name} INTERFACE)
  foreach(part IN LISTS ARGN)
    target_link_libraries(${name} INTERFACE ${part} $<TARGET_OBJECTS:${part}>)
  endforeach()
endfunction()
