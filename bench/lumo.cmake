# Appending to the chat display's log: the 10,000th fragment costs what the first one did.
if(QZN_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets WebEngineWidgets)
  qzn_add_bench(lumo_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumo_bench.cpp
    LIBS qzn_lumo_host Qt6::Widgets Qt6::WebEngineWidgets)
  target_compile_definitions(lumo_bench PRIVATE LUMO_LIBRARY="$<TARGET_FILE:Lumo>")
  add_dependencies(lumo_bench Lumo qzn_resources)
endif()
