# TinyXML and GoogleTest are built from Debian's sources with the current toolchain, so both
# builds use the same patched TinyXML and sanitizers see all of it.

set(ZRPB_TINYXML_DIR "${CMAKE_SOURCE_DIR}/build/deps/tinyxml" CACHE PATH "Unpacked Debian tinyxml sources")
if(NOT EXISTS "${ZRPB_TINYXML_DIR}/tinyxml.cpp")
  message(FATAL_ERROR "TinyXML sources missing in ${ZRPB_TINYXML_DIR}: run scripts/setup-deps.sh")
endif()
add_library(tinyxml STATIC
  ${ZRPB_TINYXML_DIR}/tinyxml.cpp
  ${ZRPB_TINYXML_DIR}/tinyxmlparser.cpp
  ${ZRPB_TINYXML_DIR}/tinyxmlerror.cpp
  ${ZRPB_TINYXML_DIR}/tinystr.cpp)
target_compile_definitions(tinyxml PUBLIC TIXML_USE_STL)
target_include_directories(tinyxml SYSTEM PUBLIC ${ZRPB_TINYXML_DIR})
target_compile_options(tinyxml PRIVATE -w)

set(ZRPB_GTEST_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${ZRPB_GTEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main gmock gmock_main)
  if(TARGET ${t})
    target_compile_options(${t} PRIVATE -w)
  endif()
endforeach()



# Boost is used for headers only. The MinGW build must not see /usr/include as a whole, so
# it gets a folder holding just a link to the Boost headers.
add_library(boost_headers INTERFACE)
# Property Tree's JSON parser includes the deprecated boost/bind.hpp, which prints a
# message about its global placeholders in every file that reaches it. Nothing here uses
# them either way; keeping them, as the header suggests, silences the message.
target_compile_definitions(boost_headers INTERFACE BOOST_BIND_GLOBAL_PLACEHOLDERS)
if(WIN32)
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/boost-include")
  file(CREATE_LINK /usr/include/boost "${CMAKE_BINARY_DIR}/boost-include/boost" SYMBOLIC)
  target_include_directories(boost_headers SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/boost-include")
endif()
