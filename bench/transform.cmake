# The transform path against the engine alone (included from bench/CMakeLists.txt).
add_executable(transform_bench ${CMAKE_CURRENT_LIST_DIR}/transform_bench.cpp)
target_link_libraries(transform_bench PRIVATE kv_bench_support kv_transform_driver kv_transform kv_engine)
