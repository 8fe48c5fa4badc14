# The SDK, as `cmake --install` lays it out, and its archive (`cpack`):
#   bin/                      the servers, their type libraries (Windows), zrpb, libwincompat.so (posix)
#   include/                  the generated interface headers and identifier files, zrpb/ helpers,
#                             compat/ (posix: the platform stand-in's headers)
#   lib/                      the identifiers as a static library
#   lib/cmake/ZRPluginBase/   the package: find_package(ZRPluginBase) gives ZRPluginBase::headers
#   share/doc/ZRPluginBase/   README and examples
include(CMakePackageConfigHelpers)

set(ZRPB_INSTALL_BIN bin)
set(ZRPB_INSTALL_CMAKE lib/cmake/ZRPluginBase)

install(TARGETS ZRPluginBase ZRCollections zrpb
  RUNTIME DESTINATION ${ZRPB_INSTALL_BIN} LIBRARY DESTINATION ${ZRPB_INSTALL_BIN})
if(WIN32)
  install(FILES ${ZRPluginBase_TLB} ${ZRCollections_TLB} DESTINATION ${ZRPB_INSTALL_BIN})
  set(sdk_targets zrpb_interfaces zrpb_sdk)
else()
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/compat/include/ DESTINATION include/compat)
  set(sdk_targets zrpb_interfaces zrpb_sdk wincompat)
endif()
install(TARGETS ${sdk_targets} EXPORT ZRPluginBaseTargets
  ARCHIVE DESTINATION lib LIBRARY DESTINATION ${ZRPB_INSTALL_BIN} RUNTIME DESTINATION ${ZRPB_INSTALL_BIN})
foreach(name ZRPluginBase ZRCollections)
  install(FILES ${ZRPB_GENERATED}/${name}.h ${ZRPB_GENERATED}/${name}_i.c DESTINATION include)
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/sdk/include/ DESTINATION include)

install(EXPORT ZRPluginBaseTargets NAMESPACE ZRPluginBase:: DESTINATION ${ZRPB_INSTALL_CMAKE})
configure_package_config_file(${CMAKE_SOURCE_DIR}/sdk/ZRPluginBaseConfig.cmake.in
  ${CMAKE_BINARY_DIR}/sdk/ZRPluginBaseConfig.cmake
  INSTALL_DESTINATION ${ZRPB_INSTALL_CMAKE} PATH_VARS ZRPB_INSTALL_BIN)
# The version check also refuses an SDK of the other bitness.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/sdk/ZRPluginBaseConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/sdk/ZRPluginBaseConfig.cmake ${CMAKE_BINARY_DIR}/sdk/ZRPluginBaseConfigVersion.cmake
  DESTINATION ${ZRPB_INSTALL_CMAKE})

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/ZRPluginBase)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION share/doc/ZRPluginBase/examples)

# One archive per build: ZIP for the Windows builds, TGZ for posix.
set(CPACK_PACKAGE_NAME ZRPluginBase)
set(CPACK_PACKAGE_VENDOR "ZR")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZRPluginBase SDK: the plugin catalogue's servers, tool, headers and CMake package")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
  set(CPACK_SYSTEM_NAME win${bits})
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME posix)
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
include(CPack)
