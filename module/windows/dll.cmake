# The Windows form of the component: kestrelvine_component becomes kestrelvine.dll,
# freestanding. No C runtime, no exceptions, no RTTI; allocation operators, memory
# routines and the entry point come from this directory; libgcc is linked statically
# for the helpers the compiler calls (64-bit division on i686, stack probes), which
# import nothing. The import table is checked against imports.txt by tests/windows.
set(KV_DLL_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(kv_freestanding_runtime OBJECT
  ${KV_DLL_DIR}/cxx_runtime.cpp
  ${KV_DLL_DIR}/dll_entry.cpp
  ${KV_DLL_DIR}/memory_routines.cpp)
target_link_libraries(kv_freestanding_runtime PRIVATE kv_platform)
# The memory routines must not be turned back into calls to themselves.
set_source_files_properties(${KV_DLL_DIR}/memory_routines.cpp PROPERTIES
  COMPILE_OPTIONS "-ffreestanding;-fno-builtin;-fno-tree-loop-distribute-patterns")

# Everything that goes into the DLL is compiled without exceptions and RTTI, the
# container layer that the media source reads files with among it.
set(KV_DLL_COMPILE_OPTIONS -fno-exceptions -fno-rtti -fno-stack-protector)
foreach(part kv_engine_units kv_engine kv_container kv_transform kv_source kv_source_container kv_runtime
             kestrelvine_component kv_freestanding_runtime)
  target_compile_options(${part} PRIVATE ${KV_DLL_COMPILE_OPTIONS})
endforeach()

target_sources(kestrelvine_component PRIVATE
  $<TARGET_OBJECTS:kv_freestanding_runtime>
  ${KV_DLL_DIR}/kestrelvine.def)
set_target_properties(kestrelvine_component PROPERTIES
  OUTPUT_NAME kestrelvine PREFIX "" SUFFIX ".dll" IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
# -nostdlib: no startup files, no C runtime, no libstdc++; only what is named below.
# --kill-at: the __stdcall exports keep their undecorated names on i686.
# --dynamicbase, --nxcompat (and on i686 --no-seh: the DLL registers no structured
# exception handler) are what the Store's binary checks ask of an app's images.
target_link_options(kestrelvine_component PRIVATE
  -nostdlib -Wl,--kill-at -Wl,--enable-stdcall-fixup
  -Wl,--dynamicbase -Wl,--nxcompat)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_link_options(kestrelvine_component PRIVATE -Wl,--no-seh)
endif()
# Release builds ship without symbols (libgcc's debug information included).
target_link_options(kestrelvine_component PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
add_custom_command(TARGET kestrelvine_component POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:kestrelvine_component> -P ${KV_DLL_DIR}/mark_appcontainer.cmake
  VERBATIM)
target_link_libraries(kestrelvine_component PRIVATE kv_platform kernel32 gcc)
# The import libraries of the default Windows link (user32, gdi32, advapi32, ...) are
# not wanted on this directory's link lines.
set(CMAKE_CXX_STANDARD_LIBRARIES "")
set(CMAKE_C_STANDARD_LIBRARIES "")

# Where the harness and the import check find the DLL and its expected imports.
set(KV_COMPONENT_IMPORTS ${KV_DLL_DIR}/imports.txt CACHE INTERNAL "")
