# project_library(NAME DIR [QT] [SHARED] [SUBDIRS ...] DEPS ...)
#   One library per source folder. Sources are the folder's *.cpp files (not recursive) and
#   those of the SUBDIRS named (a library grouped in sub-folders), so adding a file needs no
#   edit here. DEPS are the only targets it may use; the
#   include check (tests/tools/check_includes.sh) holds the source to the same list.
function(project_library NAME)
  cmake_parse_arguments(PL "QT;SHARED;INTERFACE" "DIR" "DEPS;SUBDIRS" ${ARGN})
  if(NOT PL_DIR)
    set(PL_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(_globs ${PL_DIR}/*.cpp ${PL_DIR}/*.c)
  foreach(_sub ${PL_SUBDIRS})
    list(APPEND _globs ${PL_DIR}/${_sub}/*.cpp ${PL_DIR}/${_sub}/*.c)
  endforeach()
  file(GLOB _src CONFIGURE_DEPENDS ${_globs})
  if(NOT _src)
    add_library(${NAME} INTERFACE)
    target_link_libraries(${NAME} INTERFACE ${PL_DEPS})
    return()
  endif()
  if(PL_SHARED)
    add_library(${NAME} SHARED ${_src})
  else()
    add_library(${NAME} STATIC ${_src})
  endif()
  target_link_libraries(${NAME} PUBLIC ${PL_DEPS})
  set_property(GLOBAL APPEND PROPERTY PROJECT_LIBRARIES ${NAME})
endfunction()

# project_tests(NAME DIR LIBS ...)
#   One GoogleTest executable per test folder. A main.cpp in the folder replaces gtest_main
#   (window tests start a QApplication first).
function(project_tests NAME)
  cmake_parse_arguments(PT "" "DIR" "LIBS" ${ARGN})
  if(NOT PT_DIR)
    set(PT_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${PT_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${NAME} ${_src})
  if(EXISTS ${PT_DIR}/main.cpp)
    target_link_libraries(${NAME} PRIVATE ${PT_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  else()
    target_link_libraries(${NAME} PRIVATE ${PT_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
  endif()
  target_compile_definitions(${NAME} PRIVATE
    TEST_SOURCE_DIR="${PT_DIR}" PROJECT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" PROJECT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  include(GoogleTest)
  # Every test (and the discovery run) starts through env with the test environment: the
  # offscreen window platform and the leak suppressions for the desktop libraries.
  set_target_properties(${NAME} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;QT_QPA_PLATFORM=offscreen;QAPT_TEST=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  gtest_discover_tests(${NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
