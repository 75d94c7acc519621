# What both mingw-w64 toolchains share. The including file sets KV_MINGW_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)

# The win32 thread model: nothing in the output depends on winpthread.
foreach(tool_suffix "-win32" "")
  if(NOT CMAKE_CXX_COMPILER AND EXISTS /usr/bin/${KV_MINGW_TRIPLE}-g++${tool_suffix})
    set(CMAKE_C_COMPILER /usr/bin/${KV_MINGW_TRIPLE}-gcc${tool_suffix})
    set(CMAKE_CXX_COMPILER /usr/bin/${KV_MINGW_TRIPLE}-g++${tool_suffix})
  endif()
endforeach()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_C_COMPILER ${KV_MINGW_TRIPLE}-gcc)
  set(CMAKE_CXX_COMPILER ${KV_MINGW_TRIPLE}-g++)
endif()
set(CMAKE_RC_COMPILER ${KV_MINGW_TRIPLE}-windres)
set(KV_MINGW_OBJDUMP ${KV_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${KV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run under Wine. The prefix lives in the build tree and is made by
# the setup fixture of tests/windows; /usr/bin/wine starts 32- and 64-bit programs.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Programs (the CLI, the test harness) carry their C and C++ runtime inside: Wine has
# no libstdc++/libgcc DLLs to give them. The component DLL links freestanding instead
# (module/windows/dll.cmake).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# After project(): the Windows form of the kv_platform target (the SDK itself).
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/mingw-platform.cmake)
