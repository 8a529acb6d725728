# The scan benchmark's helpers (bench/run drives them).
add_executable(gen_tree ${CMAKE_CURRENT_LIST_DIR}/gen_tree.cpp)
add_executable(bare_walk ${CMAKE_CURRENT_LIST_DIR}/bare_walk.c)
target_link_libraries(bare_walk PRIVATE Threads::Threads)
add_executable(row_memory ${CMAKE_CURRENT_LIST_DIR}/row_memory.cpp)
target_link_libraries(row_memory PRIVATE tarnwell_core)
