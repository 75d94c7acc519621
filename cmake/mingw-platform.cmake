# Included by the mingw-w64 toolchains at the end of project(). On Windows the platform
# is the SDK: kv_platform gives the one include surface (platform/platform_api.h, whose
# Windows branch is platform/windows_api.h) and the import and GUID libraries behind it,
# so that targets link kv_platform the same way on both systems.
if(TARGET kv_platform OR CMAKE_PROJECT_NAME STREQUAL "CMAKE_TRY_COMPILE")
  return()
endif()

# mingw-w64's runtimeobject takes the error-origination functions from the Windows 8.1
# contract api-ms-win-core-winrt-error-l1-1-1.dll, which Windows 8 does not have. They
# are part of the Windows 8 contract l1-1-0, so an import library for that one is made
# here and linked ahead of runtimeobject.
set(KV_WINRT_ERROR_LIBRARY ${CMAKE_BINARY_DIR}/mingw/libkv_winrt_error.a)
if(NOT EXISTS ${KV_WINRT_ERROR_LIBRARY})
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(stdcall_8 "@8")
    set(stdcall_12 "@12")
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/mingw/kv_winrt_error.def
    "LIBRARY api-ms-win-core-winrt-error-l1-1-0.dll\nEXPORTS\n"
    "RoOriginateError${stdcall_8}\nRoOriginateErrorW${stdcall_12}\n")
  execute_process(
    COMMAND ${KV_MINGW_TRIPLE}-dlltool --kill-at -d ${CMAKE_BINARY_DIR}/mingw/kv_winrt_error.def
            -l ${KV_WINRT_ERROR_LIBRARY}
    RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dlltool failed to make ${KV_WINRT_ERROR_LIBRARY}: ${error}")
  endif()
endif()

add_library(kv_platform INTERFACE)
target_include_directories(kv_platform INTERFACE ${CMAKE_CURRENT_LIST_DIR}/../platform)
# Import libraries (kernel32 comes with every link; the Windows Runtime string
# functions are in runtimeobject) and the static GUID libraries.
target_link_libraries(kv_platform INTERFACE
  ole32 mfplat ${KV_WINRT_ERROR_LIBRARY} runtimeobject mfuuid uuid ksguid)
