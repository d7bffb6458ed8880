# project_library(NAME DIR [QT] [SHARED] [SUBDIRS ...] DEPS ... [LOADS ...])
#   One library per source folder. Sources are the folder's *.cpp files (not recursive) and
#   those of the SUBDIRS named (a library grouped in sub-folders), so adding a file needs no
#   edit here. LOADS names libraries it loads by name at run time: it may include their
#   interface headers without linking them. DEPS are the only targets it may use; the
#   include check (tests/tools/check_includes.sh) holds the source to the same list.
function(project_library NAME)
  cmake_parse_arguments(PL "QT;SHARED;INTERFACE" "DIR" "DEPS;SUBDIRS;LOADS" ${ARGN})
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
    set_target_properties(${NAME} PROPERTIES QAPT_FOLDER ${PL_DIR})
    return()
  endif()
  if(PL_SHARED)
    add_library(${NAME} SHARED ${_src})
  else()
    add_library(${NAME} STATIC ${_src})
  endif()
  target_link_libraries(${NAME} PUBLIC ${PL_DEPS})
  set_target_properties(${NAME} PROPERTIES QAPT_FOLDER ${PL_DIR} QAPT_LOADS "${PL_LOADS}")
  set_property(GLOBAL APPEND PROPERTY PROJECT_LIBRARIES ${NAME})
endfunction()

# project_tests(NAME DIR LIBS ...)
#   One GoogleTest executable per test folder. A main.cpp in the folder replaces gtest_main
#   (window tests start a QApplication first).
function(project_tests NAME)
  cmake_parse_arguments(PT "" "DIR;MANAGER_TESTS" "LIBS" ${ARGN})
  if(NOT PT_DIR)
    set(PT_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${PT_DIR}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${NAME} ${_src})
  # A test program starts once per test (about a thousand times a run). Linked at a fixed address
  # it needs no start-up relocation of its data: a position-independent one of this size spends
  # half its start applying millions of them.
  target_link_options(${NAME} PRIVATE -no-pie)
  # A test program's files compile in batches of 8, each batch as one file (unity build). So the
  # file-local names of one test folder must not clash, and nothing a file declares for itself may
  # reach the files after it: its "using namespace" stays in a namespace of the file's own, and a
  # macro it defines is undefined at its end.
  # The compiler takes the files of a batch for headers and warns of every test class whose
  # fixture lives in an anonymous namespace; inside the batch's one file that is as sound as alone.
  set_target_properties(${NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(${NAME} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  if(EXISTS ${PT_DIR}/main.cpp)
    target_link_libraries(${NAME} PRIVATE ${PT_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  else()
    target_link_libraries(${NAME} PRIVATE ${PT_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
  endif()
  target_compile_definitions(${NAME} PRIVATE
    TEST_SOURCE_DIR="${PT_DIR}" PROJECT_SOURCE_DIR="${CMAKE_SOURCE_DIR}" PROJECT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  include(GoogleTest)
  # Every test (and the discovery run) starts with the test environment: a runtime folder of its
  # own, the offscreen window platform and the leak suppressions for the desktop libraries.
  set_target_properties(${NAME} PROPERTIES CROSSCOMPILING_EMULATOR
    "/bin/sh;${CMAKE_SOURCE_DIR}/tests/support/own_runtime.sh;QT_QPA_PLATFORM=offscreen;QAPT_TEST=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  if(PT_MANAGER_TESTS)
    # MANAGER_TESTS (a test filter) names the tests that start, look for or end the manager
    # program. The program finds and ends it by its process name, which is the same for every
    # test on the machine, so one such test could end another's manager: they run one at a time.
    gtest_discover_tests(${NAME} DISCOVERY_TIMEOUT 60 TEST_FILTER "${PT_MANAGER_TESTS}"
      PROPERTIES TIMEOUT 300 RESOURCE_LOCK manager_program)
    gtest_discover_tests(${NAME} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${PT_MANAGER_TESTS}" PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# project_write_layering(FILE)
#   Writes the layering of the source folders, taken from the libraries' link lists: one line
#   per folder, "folder: allowed folders", where a folder may include headers of itself and of
#   every folder whose targets it links, directly or through others. The include check
#   (tests/tools/check_includes.sh) reads this file, so the allowed directions are written once,
#   in the DEPS of project_library and the link lists of the other targets. Test, benchmark and
#   tool folders are not checked.
function(_project_collect_targets DIR OUT)
  get_property(_t DIRECTORY ${DIR} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subs DIRECTORY ${DIR} PROPERTY SUBDIRECTORIES)
  foreach(_s ${_subs})
    _project_collect_targets(${_s} _more)
    list(APPEND _t ${_more})
  endforeach()
  set(${OUT} ${_t} PARENT_SCOPE)
endfunction()

function(project_write_layering FILE)
  _project_collect_targets(${CMAKE_SOURCE_DIR} _all)
  set(_mine "")
  foreach(_t ${_all})
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(_folder ${_t} QAPT_FOLDER)
    if(NOT _folder)
      get_target_property(_folder ${_t} SOURCE_DIR)
    endif()
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_folder})
    if(_rel MATCHES "^(tests|bench|tools)(/|$)" OR _rel STREQUAL "")
      continue()
    endif()
    set(_folder_of_${_t} ${_rel})
    list(APPEND _mine ${_t})
  endforeach()
  # The targets each target reaches through its link lists.
  foreach(_t ${_mine})
    set(_seen "")
    set(_todo ${_t})
    while(_todo)
      list(POP_FRONT _todo _c)
      if(_c IN_LIST _seen)
        continue()
      endif()
      list(APPEND _seen ${_c})
      get_target_property(_links ${_c} LINK_LIBRARIES)
      get_target_property(_ilinks ${_c} INTERFACE_LINK_LIBRARIES)
      foreach(_l ${_links} ${_ilinks})
        if(TARGET ${_l} AND DEFINED _folder_of_${_l})
          list(APPEND _todo ${_l})
        endif()
      endforeach()
    endwhile()
    set(_f ${_folder_of_${_t}})
    foreach(_s ${_seen})
      list(APPEND _allowed_${_f} ${_folder_of_${_s}})
    endforeach()
    # Libraries loaded by name: their interface headers, not what they reach.
    get_target_property(_loads ${_t} QAPT_LOADS)
    foreach(_l ${_loads})
      if(DEFINED _folder_of_${_l})
        list(APPEND _allowed_${_f} ${_folder_of_${_l}})
      endif()
    endforeach()
    list(APPEND _folders ${_f})
  endforeach()
  list(REMOVE_DUPLICATES _folders)
  list(SORT _folders)
  set(_text "")
  foreach(_f ${_folders})
    list(REMOVE_DUPLICATES _allowed_${_f})
    list(SORT _allowed_${_f})
    list(JOIN _allowed_${_f} " " _line)
    string(APPEND _text "${_f}: ${_line}\n")
  endforeach()
  file(WRITE ${FILE} "${_text}")
endfunction()
