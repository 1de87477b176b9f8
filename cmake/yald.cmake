# Sources are collected per folder, so adding a file needs no edit here.
function(yald_glob_sources out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${dir}/*.c ${dir}/*.cc ${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per test folder; every test in it carries the
# folder's label, so `ctest -L host` runs one subsystem.
function(yald_test_folder label)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${label}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${label}/*.c)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${label} ${srcs})
  # The helpers a folder's sub-folders share sit at its top, included by name.
  target_include_directories(test_${label} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${label})
  # The tests build without warnings: a warning in a test often hides a
  # check that does not run.
  target_compile_options(test_${label} PRIVATE -Werror ${YALD_TEST_WARNING_EXCEPTIONS})
  target_link_libraries(test_${label} PRIVATE yald_testsupport ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(test_${label}
    PROPERTIES LABELS ${label}
               ENVIRONMENT "YALD_LIBDIR=${YALD_LIBDIR};YALD_SOURCE_DIR=${CMAKE_SOURCE_DIR};YALD_BINARY_DIR=${CMAKE_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
