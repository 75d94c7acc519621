# The transform path against the engine alone (included from bench/CMakeLists.txt). Its
# engine is the product's but for the kernel-choice seam, which the benchmark steers so
# that the transform runs each row's kernel set (chosen_kernel_preference.h).
add_library(kv_bench_engine STATIC $<TARGET_OBJECTS:kv_engine_units> ${CMAKE_SOURCE_DIR}/engine/engine_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chosen_kernel_preference.cpp)
target_include_directories(kv_bench_engine PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kv_bench_engine PUBLIC kv_engine_headers)

add_executable(transform_bench ${CMAKE_CURRENT_LIST_DIR}/transform_bench.cpp)
target_link_libraries(transform_bench PRIVATE kv_bench_support kv_transform_driver kv_transform kv_bench_engine)
