# Helpers shared by every folder.

# stx_add_subdirs(): adds each direct subfolder that has a CMakeLists.txt, in name order.
function(stx_add_subdirs)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(dir ${child} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# stx_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT seconds]): one GoogleTest executable, its cases
# registered with CTest (each may take 120 s unless TIMEOUT says otherwise).
function(stx_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # What a test checks is the libraries, compiled as the program has them; the test's own code gains nothing from
  # the optimiser, which takes most of the time of compiling its assertion macros.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O0>)
  set(props TIMEOUT 120)
  if(T_TIMEOUT)
    set(props TIMEOUT ${T_TIMEOUT})
    # The long ones start the office or a display server, which take the processor while they start: each counts
    # as several of ctest's parallel jobs, so that only a few start at once however many light tests run beside.
    if(T_TIMEOUT GREATER_EQUAL 300)
      list(APPEND props PROCESSORS 4)
    endif()
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_ENV)
    list(APPEND props ENVIRONMENT "${T_ENV}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props}
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# stx_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark executable; CTest runs it once, briefly, so that
# it keeps working; its figures are read from a run by hand (see the README).
function(stx_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.001)
  set_tests_properties(${name}.smoke PROPERTIES LABELS bench TIMEOUT 300)
endfunction()
