# The rating checker's grouped list: repaint while scrolling, and a full relayout, over 10,000 rows.
if(QZN_GUI)
  qzn_add_bench(rating_controls_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/rating_controls_bench.cpp
    LIBS qzn_rating_controls qzn_ui)
endif()
