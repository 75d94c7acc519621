# The transform path against the engine alone (included from bench/CMakeLists.txt).
add_executable(transform_bench ${CMAKE_CURRENT_LIST_DIR}/transform_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_as_transform.cpp)
# The transform before the engine that resolves its calls.
target_link_libraries(transform_bench PRIVATE kv_transform_driver kv_bench_support kv_engine)
