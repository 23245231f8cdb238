# A seller's day for the full-automatic robot: an exchange after 10,000 costs what one of the first
# hundred did.
if(QZN_GUI)
  qzn_add_bench(day_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/day_bench.cpp
    LIBS qzn_mainwindow qzn_imsim qzn_engine qzn_db qzn_ui)
  target_compile_definitions(day_bench PRIVATE QZN_PROGRAM_FOLDER="${QZN_PROGRAM_DIR}")
  add_dependencies(day_bench Lumo qzn_resources)
endif()
