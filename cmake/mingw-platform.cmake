# Included by the mingw-w64 toolchains at the end of project(). On Windows the platform
# is the SDK: kv_platform gives the one include surface (platform/platform_api.h, whose
# Windows branch is platform/windows_api.h) and the import and GUID libraries behind it,
# so that targets link kv_platform the same way on both systems.
if(NOT TARGET kv_platform)
  add_library(kv_platform INTERFACE)
  target_include_directories(kv_platform INTERFACE ${CMAKE_CURRENT_LIST_DIR}/../platform)
  # Import libraries: kernel32 comes with every link; the Windows Runtime string and
  # error functions are in runtimeobject. GUID libraries are static data only.
  target_link_libraries(kv_platform INTERFACE ole32 mfplat runtimeobject mfuuid uuid ksguid)
endif()
