# The web build's toolchain: emscripten's own toolchain file, found where emscripten is installed
# (Debian's package, or an emsdk named by EMSDK or EMSCRIPTEN), with the flags every object of a
# threaded module needs.
if(DEFINED ENV{EMSCRIPTEN} AND EXISTS "$ENV{EMSCRIPTEN}/cmake/Modules/Platform/Emscripten.cmake")
  set(qz_emscripten_root "$ENV{EMSCRIPTEN}")
elseif(DEFINED ENV{EMSDK} AND EXISTS "$ENV{EMSDK}/upstream/emscripten/cmake/Modules/Platform/Emscripten.cmake")
  set(qz_emscripten_root "$ENV{EMSDK}/upstream/emscripten")
elseif(EXISTS /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
  set(qz_emscripten_root /usr/share/emscripten)
else()
  message(FATAL_ERROR "emscripten not found: install Debian's emscripten package, or set EMSDK or EMSCRIPTEN")
endif()
include("${qz_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")

# Searches stay in emscripten's root; one that asks for the host's (NO_CMAKE_FIND_ROOT_PATH, as
# for a header-only library the build copies) looks where the host keeps them.
list(APPEND CMAKE_SYSTEM_PREFIX_PATH /usr/local /usr)

# Shared memory for the show's threads: every object is compiled for it.
set(CMAKE_C_FLAGS_INIT "-pthread")
set(CMAKE_CXX_FLAGS_INIT "-pthread")
set(CMAKE_ASM_FLAGS_INIT "-pthread")

# Debian's emscripten runs its optimiser with whichever node comes first on the PATH; one that is
# not Debian's own does not look in /usr/share/nodejs, where the optimiser's parser (acorn) is.
if(EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
  set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
endif()
