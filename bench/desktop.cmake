qzn_add_bench(qzn_desktop_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop_bench.cpp LIBS qzn_desktop_testing)
