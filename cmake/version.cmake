# The version resource every shipped DLL and exe carries (win32 and win64): file and product
# version from the project's one version, so that Windows Installer's File table, its
# file-versioning rules and a file's properties have something to go by.
if(WIN32)
  enable_language(RC)
endif()
set(ZRPB_COMPANY "ZR")
set(ZRPB_COPYRIGHT "Copyright (C) 2026 ZR")

# zrpb_version_resource(TARGET DESCRIPTION): gives TARGET (a module or an executable) its
# version resource; nothing on posix, whose shared objects have no such thing.
function(zrpb_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  set(ZRPB_VERSION_NAME ${target})
  set(ZRPB_VERSION_DESCRIPTION "${description}")
  if(type STREQUAL "EXECUTABLE")
    set(ZRPB_VERSION_TYPE VFT_APP)
    set(ZRPB_VERSION_FILE ${target}.exe)
  else()
    set(ZRPB_VERSION_TYPE VFT_DLL)
    set(ZRPB_VERSION_FILE ${target}.dll)
  endif()
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(ZRPB_VERSION_FLAGS VS_FF_DEBUG)
  else()
    set(ZRPB_VERSION_FLAGS 0)
  endif()
  set(rc ${CMAKE_BINARY_DIR}/version/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
