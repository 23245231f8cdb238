# A form's log box mirrored to the desktop: a line appended after 10,000 lines costs what one of
# the first hundred did, in this process and through the desktop service.
if(QZN_GUI)
  qzn_add_bench(text_mirror_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_mirror_bench.cpp
    LIBS qzn_ui qzn_desktop_service Qt6::Widgets)
endif()
