# Settings store benchmark; bench/engine/CMakeLists.txt includes this file.
include_guard(GLOBAL)
add_executable(store_bench ${CMAKE_CURRENT_LIST_DIR}/store_bench.cpp)
target_link_libraries(store_bench PRIVATE engine_store SQLite::SQLite3 benchmark::benchmark)
tt_warnings(store_bench)
