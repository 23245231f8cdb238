# One INTERFACE target carries the flags every target of ours uses.
add_library(qzn_flags INTERFACE)
target_compile_features(qzn_flags INTERFACE cxx_std_20)
target_compile_options(qzn_flags INTERFACE -Wall -Wextra -Wpedantic)
target_include_directories(qzn_flags INTERFACE ${PROJECT_SOURCE_DIR})
if(QZN_SANITIZE)
  target_compile_options(qzn_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(qzn_flags INTERFACE -fsanitize=address,undefined)
endif()

# Adds the listed sub-folders, in the order given.
function(qzn_add_folders)
  foreach(dir IN LISTS ARGN)
    # A name without its folder is an error, so no list names what is not there.
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "qzn_add_folders: ${CMAKE_CURRENT_SOURCE_DIR}/${dir} has no CMakeLists.txt")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()

# Adds every direct sub-folder that has a CMakeLists.txt, in name order.
function(qzn_add_all_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(dir IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Every test program gets the test environment (offscreen Qt, the web engine's sandbox off, the
# source folder) from an object linked into it.
add_library(qzn_test_env OBJECT ${CMAKE_CURRENT_LIST_DIR}/testenv/TestEnvironment.cpp)
target_compile_definitions(qzn_test_env PRIVATE QZN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(qzn_test_env PRIVATE qzn_flags)

# qzn_add_test(name SOURCES a.cpp ... LIBS lib ... [LABELS l ...])
# A GoogleTest executable registered with ctest.
function(qzn_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} $<TARGET_OBJECTS:qzn_test_env>)
  target_link_libraries(${name} PRIVATE qzn_flags ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}")
endfunction()

# qzn_add_suite_screen_test(name SOURCES a.cpp ... LIBS lib ... PROGRAMS target ...)
# The suite's built programs driven on a real X screen of the test's own (Xvfb with openbox); keys
# are typed there as a person's come when the XTEST extension's library is found.
function(qzn_add_suite_screen_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROGRAMS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Core)
  find_package(PkgConfig)
  if(PkgConfig_FOUND)
    pkg_check_modules(XCB IMPORTED_TARGET xcb)
    pkg_check_modules(XCB_XTEST IMPORTED_TARGET xcb-xtest)
  endif()
  if(NOT XCB_FOUND)
    return()
  endif()
  qzn_add_test(${name}
    SOURCES ${T_SOURCES} ${PROJECT_SOURCE_DIR}/demo/DemoFolder.cpp ${PROJECT_SOURCE_DIR}/demo/Automation.cpp
    LIBS ${T_LIBS} qzn_desktop qzn_paths Qt6::Core PkgConfig::XCB
    LABELS e2e)
  target_compile_definitions(${name} PRIVATE QZN_PROGRAM_FOLDER="${QZN_PROGRAM_DIR}")
  add_dependencies(${name} ${T_PROGRAMS})
  if(XCB_XTEST_FOUND)
    target_link_libraries(${name} PRIVATE PkgConfig::XCB_XTEST)
    target_compile_definitions(${name} PRIVATE QZN_HAVE_XTEST=1)
  endif()
endfunction()
