# The Windows benchmarks (included from bench/CMakeLists.txt in the Windows build): the
# DLL's transform, and the engine per kernel set, under Wine on the benchmark streams,
# in seconds of audio per second.
# Built with the rest but not a CTest test; README's Benchmarks section says how to run it.
if(NOT TARGET kv_windows_harness)
  message(STATUS "bench: windows_transform_bench needs the Windows harness (KV_BUILD_TESTS=ON); skipped")
  return()
endif()
add_executable(windows_transform_bench windows_transform_bench.cpp ${KV_BENCH_SUPPORT_SOURCES})
target_include_directories(windows_transform_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(windows_transform_bench PRIVATE kv_windows_harness)
add_dependencies(windows_transform_bench kestrelvine_component)

# The engine alone, linked statically as the DLL links it, per kernel set.
add_executable(windows_engine_bench windows_engine_bench.cpp ${KV_BENCH_SUPPORT_SOURCES})
target_include_directories(windows_engine_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(windows_engine_bench PRIVATE kv_windows_harness kv_engine)
