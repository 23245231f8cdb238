qzn_add_bench(match_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/match_bench.cpp LIBS qzn_engine)
