# widl turns each .idl into the one definition of its interfaces: the header and the
# identifier file on both builds, and on win32 also the type library and the -Oif proxies.

# The 64-bit build's proxies and type libraries come from widl's 64-bit mode (pointer sizes,
# stack layouts and SYS_WIN64 in the library); type libraries import Wine's stdole2.tlb of
# the same bitness.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_program(ZRPB_WIDL NAMES x86_64-w64-mingw32-widl widl REQUIRED)
  set(ZRPB_WIDL_FLAGS -I/usr/include/wine/wine/windows -L/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
      -I${CMAKE_SOURCE_DIR}/idl --win64)
else()
  find_program(ZRPB_WIDL NAMES i686-w64-mingw32-widl widl REQUIRED)
  set(ZRPB_WIDL_FLAGS -I/usr/include/wine/wine/windows -L/usr/lib/i386-linux-gnu/wine/i386-windows
      -I${CMAKE_SOURCE_DIR}/idl --win32)
endif()
set(ZRPB_GENERATED "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${ZRPB_GENERATED}")

# zrpb_idl(<name>): sets <name>_HEADER, <name>_IID, and on win32 <name>_TLB, <name>_PROXY,
# <name>_DLLDATA in the caller's scope.
function(zrpb_idl name)
  set(idl "${CMAKE_SOURCE_DIR}/idl/${name}.idl")
  set(out "${ZRPB_GENERATED}")
  file(GLOB all_idl "${CMAKE_SOURCE_DIR}/idl/*.idl")
  add_custom_command(OUTPUT ${out}/${name}.h
    COMMAND ${ZRPB_WIDL} ${ZRPB_WIDL_FLAGS} -h -o ${out}/${name}.h ${idl}
    DEPENDS ${all_idl} VERBATIM)
  add_custom_command(OUTPUT ${out}/${name}_i.c
    COMMAND ${ZRPB_WIDL} ${ZRPB_WIDL_FLAGS} -u -o ${out}/${name}_i.c ${idl}
    DEPENDS ${all_idl} VERBATIM)
  set(${name}_HEADER ${out}/${name}.h PARENT_SCOPE)
  set(${name}_IID ${out}/${name}_i.c PARENT_SCOPE)
  if(WIN32)
    add_custom_command(OUTPUT ${ZRPB_BIN}/${name}.tlb
      COMMAND ${ZRPB_WIDL} ${ZRPB_WIDL_FLAGS} -t -o ${ZRPB_BIN}/${name}.tlb ${idl}
      DEPENDS ${all_idl} VERBATIM)
    add_custom_command(OUTPUT ${out}/${name}_p.c
      COMMAND ${ZRPB_WIDL} ${ZRPB_WIDL_FLAGS} -p -Oif -o ${out}/${name}_p.c ${idl}
      DEPENDS ${all_idl} VERBATIM)
    add_custom_command(OUTPUT ${out}/${name}_dlldata.c
      COMMAND ${ZRPB_WIDL} --dlldata-only -o ${out}/${name}_dlldata.c ${name}
      VERBATIM)
    set(${name}_TLB ${ZRPB_BIN}/${name}.tlb PARENT_SCOPE)
    set(${name}_PROXY ${out}/${name}_p.c PARENT_SCOPE)
    set(${name}_DLLDATA ${out}/${name}_dlldata.c PARENT_SCOPE)
  endif()
endfunction()

# Compile settings of widl's -Oif proxy and dlldata.c inside a module whose own entry points
# call the Prx-prefixed ones. The generated code's own casts are not ours to fix, so their
# warnings are off for these files only.
set(ZRPB_PROXY_PRELUDE "${CMAKE_SOURCE_DIR}/kit/proxy_prelude_win32.h")
function(zrpb_proxy_sources)
  set_source_files_properties(${ARGN} PROPERTIES
    COMPILE_DEFINITIONS "REGISTER_PROXY_DLL;PROXY_DELEGATION;ENTRY_PREFIX=Prx"
    COMPILE_OPTIONS "-include;${ZRPB_PROXY_PRELUDE};-Wno-unused-parameter;-Wno-unused-variable;-Wno-cast-function-type")
endfunction()
