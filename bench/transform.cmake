# The transform path against the engine alone (included from bench/CMakeLists.txt).
if(NOT TARGET benchmark::benchmark)
  find_package(benchmark REQUIRED)
endif()
add_executable(transform_bench ${CMAKE_CURRENT_LIST_DIR}/transform_bench.cpp)
# kv_engine (the allocation seam) after the engine core that calls it.
target_link_libraries(transform_bench PRIVATE kv_transform kv_engine_core kv_engine kv_test_support
                      benchmark::benchmark)
