# Compiler settings and the helpers every folder uses to declare its targets.

add_compile_options(-Wall -Wextra)
# The presets turn this on, so a warning fails the builds that CI runs.
option(ZRPB_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
if(ZRPB_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
# GCC 12 with optimisation (the Release build of the benchmarks) reports overlapping copies
# inside libstdc++'s own string assignments, for code as plain as `text = u"/"`, and writes into
# "a region of size 0" for an atomic load through a pointer cast down from a base class. Both
# checks are sound again from GCC 13; the unoptimised builds that CI runs keep them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  add_compile_options(-Wno-restrict -Wno-stringop-overflow)
endif()

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  # Modules and programs need only system DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
else()
  set(CMAKE_CXX_VISIBILITY_PRESET hidden)
  set(CMAKE_C_VISIBILITY_PRESET hidden)
  set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # Installed, the servers, the tool and libwincompat.so share bin/.
  set(CMAKE_INSTALL_RPATH "$ORIGIN")
  if(ZRPB_SANITIZE)
    add_compile_options(-fsanitize=${ZRPB_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${ZRPB_SANITIZE})
  endif()
  if(ZRPB_FUZZ)
    # Every library carries the fuzzer's coverage counters, so that the fuzz targets learn from
    # the code under test and not only from their own few lines; only the targets link the
    # fuzzer's main (fuzz/CMakeLists.txt).
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()

# A COM module: a DLL on win32, a shared object without the lib prefix on posix.
function(zrpb_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "")
  if(WIN32)
    set_target_properties(${name} PROPERTIES SUFFIX ".dll")
  else()
    set_target_properties(${name} PROPERTIES SUFFIX ".so")
  endif()
endfunction()

# A GoogleTest executable, run by ctest (through Wine on win32).
function(zrpb_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE gtest_main gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(WIN32)
    # All win32 tests share one Wine prefix, whose registry is machine-wide: tests that
    # register and unregister the same classes must not overlap.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_prefix
      ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
  else()
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      "WINCOMPAT_REGISTRY=${CMAKE_BINARY_DIR}/test-registry/${name}")
  endif()
endfunction()
