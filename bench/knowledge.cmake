# The knowledge-base editor's listing of 100,000 entries: time to a filled list, all and searched.
if(QZN_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  qzn_add_bench(knowledge_list_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/knowledge_list_bench.cpp
    LIBS qzn_dialogs Qt6::Widgets)
endif()
