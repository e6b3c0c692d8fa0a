# The language and the flags of every build of ours: the show's, and the host build of the
# generators that a cross-build starts. Results are exact to the bit: no contraction into FMA, no
# value-changing optimisation.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
endif()

option(QZ_WERROR "Treat warnings as errors" OFF)
if(MSVC)
  add_compile_options(/W4 /fp:precise /fp:contract-)
  if(QZ_WERROR)
    add_compile_options(/WX)
  endif()
else()
  add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra -Wpedantic -Wshadow)
  if(QZ_WERROR)
    add_compile_options(-Werror)
  endif()
endif()

# The web build with WebAssembly SIMD: with -msse2, emscripten's SSE2 headers map the renderer's
# SSE2 versions onto it (built and chosen as on x86-64), and the compiler vectorises the rest.
# The module then needs a browser with WebAssembly SIMD; the page checks before it loads.
if(EMSCRIPTEN)
  add_compile_options(-msimd128 -msse2)
endif()
