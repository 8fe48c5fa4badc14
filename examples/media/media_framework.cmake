# The example media framework's interfaces, from MediaFramework.idl: media_framework_interfaces
# makes the header MediaFramework.h and the identifiers MediaFramework_i.c with widl and adds
# both to a target. The project's own build has widl already; a plugin or host project
# configured on its own finds the compiler's widl.
if(NOT ZRPB_WIDL)
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    find_program(ZRPB_WIDL NAMES x86_64-w64-mingw32-widl widl REQUIRED)
    set(ZRPB_WIDL_FLAGS -I/usr/include/wine/wine/windows --win64)
  else()
    find_program(ZRPB_WIDL NAMES i686-w64-mingw32-widl widl REQUIRED)
    set(ZRPB_WIDL_FLAGS -I/usr/include/wine/wine/windows --win32)
  endif()
endif()
function(media_framework_interfaces target)
  set(MEDIA_FRAMEWORK_IDL ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MediaFramework.idl)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/media_framework)
  file(MAKE_DIRECTORY ${out})
  # One generation per folder: a custom command's output belongs to the folder that makes it.
  string(MD5 folder_id ${CMAKE_CURRENT_BINARY_DIR})
  set(generated media_framework_${folder_id})
  if(NOT TARGET ${generated})
    add_custom_command(OUTPUT ${out}/MediaFramework.h ${out}/MediaFramework_i.c
      COMMAND ${ZRPB_WIDL} ${ZRPB_WIDL_FLAGS} -h -o ${out}/MediaFramework.h ${MEDIA_FRAMEWORK_IDL}
      COMMAND ${ZRPB_WIDL} ${ZRPB_WIDL_FLAGS} -u -o ${out}/MediaFramework_i.c ${MEDIA_FRAMEWORK_IDL}
      DEPENDS ${MEDIA_FRAMEWORK_IDL} VERBATIM)
    add_custom_target(${generated} DEPENDS ${out}/MediaFramework.h ${out}/MediaFramework_i.c)
  endif()
  if(NOT WIN32)
    set_source_files_properties(${out}/MediaFramework_i.c PROPERTIES LANGUAGE CXX)
  endif()
  target_sources(${target} PRIVATE ${out}/MediaFramework_i.c)
  target_include_directories(${target} PRIVATE ${out})
  add_dependencies(${target} ${generated})
endfunction()
