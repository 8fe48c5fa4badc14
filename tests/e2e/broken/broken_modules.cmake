# The broken plugin modules of the validation tests: broken_module.cpp built once per fault
# (broken_faults.h), into bin/e2e-broken-modules/broken_<fault>.dll or .so.
set(broken_modules_dir ${ZRPB_BIN}/e2e-broken-modules)
set(broken_faults
  entry_without_class_object:EntryWithoutClassObject served_without_entry:ServedWithoutEntry
  pointer_with_failure:PointerWithFailure unknown_class_served:UnknownClassServed split_identity:SplitIdentity
  listed_not_answered:ListedNotAnswered leaked_object:LeakedObject unload_while_alive:UnloadWhileAlive
  entry_names_other_file:EntryNamesOtherFile no_threading_model:NoThreadingModel
  new_class_each_install:NewClassEachInstall uninstall_leaves_plugin:UninstallLeavesPlugin)
set(broken_modules)
foreach(entry ${broken_faults})
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 file_name)
  list(GET parts 1 fault)
  set(name broken_${file_name})
  zrpb_module(${name} ${CMAKE_CURRENT_LIST_DIR}/broken_module.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ZRPluginBase::headers)
  set(without_class_object 0)
  if(fault STREQUAL "EntryWithoutClassObject")
    set(without_class_object 1)
  endif()
  target_compile_definitions(${name} PRIVATE BROKEN_FAULT=${fault} BROKEN_WITHOUT_CLASS_OBJECT=${without_class_object})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${broken_modules_dir}
    RUNTIME_OUTPUT_DIRECTORY ${broken_modules_dir})
  if(WIN32)
    if(without_class_object)
      target_sources(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/broken_without_class_object.def)
    else()
      target_sources(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/broken.def)
    endif()
    target_link_options(${name} PRIVATE -Wl,--enable-stdcall-fixup)
  endif()
  list(APPEND broken_modules ${name})
endforeach()
