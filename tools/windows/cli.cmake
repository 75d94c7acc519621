# The Windows form of the command-line tool (kestrelvine.exe): an ordinary desktop
# program with the C runtime linked in statically. It hosts the component through the
# SDK (kv_platform on Windows) and takes MD5 from BCrypt.
target_sources(kv_cli_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/md5_bcrypt.cpp)
target_link_libraries(kv_cli_core PUBLIC kv_platform bcrypt)
