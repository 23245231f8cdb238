if(QZN_GUI)
  qzn_add_bench(phrase_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/phrase_bench.cpp LIBS qzn_mainwindow qzn_html_web qzn_ui)
  target_compile_definitions(phrase_bench PRIVATE QZN_PROGRAM_FOLDER="${QZN_PROGRAM_DIR}")
endif()
