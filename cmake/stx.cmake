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

# What a test checks is the libraries, compiled as the program has them. The test's own code gains nothing from the
# optimiser, which takes most of the time of compiling its assertion macros, nor from the fuzzer's coverage hooks
# (no test is fuzzed): the target drops them from the options it took over from the tree; the sanitizers still check
# it. It is compiled as for a shared library (-fPIC), as the display library asks of the code that uses it, so that
# every test can take over one precompiled header.
function(stx_test_code target)
  if(STX_FUZZ_HOOKS)
    get_target_property(options ${target} COMPILE_OPTIONS)
    list(REMOVE_ITEM options ${STX_FUZZ_HOOKS})
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${options})
  endif()
  target_compile_options(${target} PRIVATE -O0 -fPIC)
endfunction()

# stx_pch_without_dates(target): clang writes into a precompiled header the dates of the headers it was made from, and
# the header list the build writes is new in every fresh build folder: the compiler cache, which hashes the
# precompiled header for each source that takes it over, then found nothing for a fresh clone although nothing
# changed. Without the dates the header is the same bytes each time.
function(stx_pch_without_dates target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# stx_test_pch(): the headers every test includes, GoogleTest's above all, and the display, text and value headers four
# tests in five include, compiled once for all the tests: parsing them again for each test source was a large share
# of compiling it (about a sixth for the display headers alone). The tests take it over (REUSE_FROM), so it is
# made with the tests' own options.
function(stx_test_pch)
  add_executable(stx_test_pch ${CMAKE_SOURCE_DIR}/cmake/test_pch.cpp)
  target_link_libraries(stx_test_pch PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(stx_test_pch PRIVATE ${CMAKE_SOURCE_DIR})
  stx_test_code(stx_test_pch)
  stx_pch_without_dates(stx_test_pch)
  target_precompile_headers(stx_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map> <memory>
    <optional> <set> <sstream> <string> <string_view> <thread> <utility> <vector>
    "${CMAKE_SOURCE_DIR}/platform/ui/testing/ui_testing.h" "${CMAKE_SOURCE_DIR}/platform/ui/headless.h"
    "${CMAKE_SOURCE_DIR}/platform/ui/form.h" "${CMAKE_SOURCE_DIR}/platform/ui/controls.h"
    "${CMAKE_SOURCE_DIR}/platform/ui/control_array.h" "${CMAKE_SOURCE_DIR}/platform/basic/variant.h"
    "${CMAKE_SOURCE_DIR}/platform/text/vbstring.h")
endfunction()

# stx_test_qt_pch(): the tests' precompiled header for the tests of the Qt display, with the toolkit's headers those
# tests include and our bridge's: parsing them again took a quarter to a half of compiling each of those sources, in
# the tens of them. It holds every header of stx_test_pch besides, as a source takes over one precompiled header
# only. Made with the Qt display's options (the tests take over its macros from stx_qt_testing), on the first test
# that asks for it, once the Qt folder has made stx_qt_testing.
function(stx_test_qt_pch)
  add_executable(stx_test_qt_pch ${CMAKE_SOURCE_DIR}/cmake/test_pch.cpp)
  target_link_libraries(stx_test_qt_pch PRIVATE stx_qt_testing GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(stx_test_qt_pch PRIVATE ${CMAKE_SOURCE_DIR})
  stx_test_code(stx_test_qt_pch)
  stx_pch_without_dates(stx_test_qt_pch)
  get_target_property(headers stx_test_pch PRECOMPILE_HEADERS)
  target_precompile_headers(stx_test_qt_pch PRIVATE ${headers}
    <QAbstractButton> <QApplication> <QGuiApplication> <QImage> <QKeyEvent> <QMessageBox> <QMouseEvent>
    <QPushButton> <QScreen> <QTimer> <QWidget>
    "${CMAKE_SOURCE_DIR}/platform/qt/qt_backend.h" "${CMAKE_SOURCE_DIR}/platform/qt/testing/qt_testing.h")
endfunction()

# stx_test_uses_qt(<out> <libs> <sources>): whether a test is one of the Qt display's: it links the Qt display's
# libraries or one of its sources includes the toolkit or our bridge.
function(stx_test_uses_qt out libs sources)
  set(qt OFF)
  if(TARGET stx_qt_testing)
    if("stx_qt" IN_LIST libs OR "stx_qt_testing" IN_LIST libs)
      set(qt ON)
    endif()
    foreach(src ${sources})
      if(qt)
        break()
      endif()
      get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      if(EXISTS ${src})
        file(STRINGS ${src} found REGEX "^#include (<Q[A-Za-z]|\"platform/qt/)" LIMIT_COUNT 1)
        if(found)
          set(qt ON)
        endif()
      endif()
    endforeach()
  endif()
  set(${out} ${qt} PARENT_SCOPE)
endfunction()

# stx_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT seconds] [MANAGERS wm...] [SUFFIX text]): one
# GoogleTest executable, its cases registered with CTest (each may take 120 s unless TIMEOUT says otherwise). A display
# test with MANAGERS has its cases registered once under each window manager named (STX_XTEST_WM, see
# platform/qt/testing/xvfb_testing.h), each name ending in ".<manager>". SUFFIX ends the name of each entry of a
# program built more than once from the same sources (before the manager's), so that every entry's name says which
# program failed: CTest takes two entries of one name without a word (scripts/check_test_names.sh refuses them).
# TOGETHER names GoogleTest suites whose cases run in one process, one CTest entry named as the suite, so that they
# share what the suite sets up once (an office: tests/platform/office/office_fixture.h's SharedOffice); the entry's
# output names each case that failed, and a case still runs alone with --gtest_filter.
# IDLE marks a test that waits on a line's time-outs rather than computes or starts a server: its label is "waits"
# (in place of its LABELS), which scripts/test.sh runs as a pool of its own beside the others, with many more jobs
# than cores, so that the waiting tests do not hold the job slots of those that compute; a long one starts first in
# its pool.
# Every test is kept off the machine's serial ports (tests/no_machine_ports.cpp).
function(stx_add_test name)
  cmake_parse_arguments(T "IDLE" "TIMEOUT;SUFFIX" "SOURCES;LIBS;LABELS;ENV;MANAGERS;TOGETHER" ${ARGN})
  if(NOT TARGET stx_no_machine_ports)
    add_library(stx_no_machine_ports OBJECT ${CMAKE_SOURCE_DIR}/tests/no_machine_ports.cpp)
    target_link_libraries(stx_no_machine_ports PUBLIC stx_serial GTest::gtest)
    target_include_directories(stx_no_machine_ports PRIVATE ${CMAKE_SOURCE_DIR})
    stx_test_code(stx_no_machine_ports)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} stx_no_machine_ports GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  stx_test_code(${name})
  stx_test_uses_qt(qt "${T_LIBS}" "${T_SOURCES}")
  if(qt)
    if(NOT TARGET stx_test_qt_pch)
      stx_test_qt_pch()
    endif()
    target_precompile_headers(${name} REUSE_FROM stx_test_qt_pch)
  else()
    target_precompile_headers(${name} REUSE_FROM stx_test_pch)
  endif()
  # A test program's sources are compiled in batches, as the libraries' are (stx_library_unity), in smaller ones:
  # the sources of one program include the same fixtures and the same project headers, which a batch parses once,
  # and GoogleTest's templates for the same types are made and compiled once per batch, not once per source. A
  # batch shares one translation unit: a helper a test source keeps to itself (anonymous namespace, static) has a
  # name of its own within its program, or the source is left out of the batches
  # (SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists.txt).
  if(STX_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                             UNITY_BUILD_BATCH_SIZE ${STX_TEST_UNITY_BATCH})
  endif()
  set(props TIMEOUT 120)
  if(T_TIMEOUT)
    set(props TIMEOUT ${T_TIMEOUT})
    # The long ones start the office or a display server, which take the processor while they start: each counts
    # as three of ctest's parallel jobs, so that only a few start at once, and at the test command's four jobs to a
    # core two of them leave room for light tests beside. They start first (their COST): without the times of an
    # earlier run in the build folder, ctest started them only once every light test had ended, two at a time, a
    # tail of most of the suite's time.
    if(T_TIMEOUT GREATER_EQUAL 300 AND T_IDLE)
      list(APPEND props COST 1000)
    elseif(T_TIMEOUT GREATER_EQUAL 300)
      list(APPEND props PROCESSORS 3 COST 1000)
    endif()
  endif()
  # A test that waits has the one label "waits": a second label would not reach the cases GoogleTest's discovery
  # registers, which take the properties as a flat list.
  if(T_IDLE)
    set(T_LABELS waits)
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  # The suites run together are left out of the discovered cases; a skipped case marks their entry skipped, as
  # a discovered case's own entry would be.
  set(apart "")
  if(T_TOGETHER)
    list(TRANSFORM T_TOGETHER APPEND ".*" OUTPUT_VARIABLE suites)
    list(JOIN suites ":" together)
    set(apart TEST_FILTER "-${together}")
  endif()
  if(NOT T_MANAGERS)
    if(T_ENV)
      list(APPEND props ENVIRONMENT "${T_ENV}")
    endif()
    set(suffix "")
    if(T_SUFFIX)
      set(suffix TEST_SUFFIX "${T_SUFFIX}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${suffix} ${apart} PROPERTIES ${props}
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    foreach(suite ${T_TOGETHER})
      add_test(NAME ${suite}${T_SUFFIX} COMMAND ${name} --gtest_filter=${suite}.*
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${suite}${T_SUFFIX} PROPERTIES ${props} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    endforeach()
    return()
  endif()
  foreach(wm ${T_MANAGERS})
    set(env STX_XTEST_WM=${wm} ${T_ENV})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_SUFFIX "${T_SUFFIX}.${wm}" ${apart}
                         PROPERTIES ${props} ENVIRONMENT "${env}"
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    foreach(suite ${T_TOGETHER})
      add_test(NAME ${suite}${T_SUFFIX}.${wm} COMMAND ${name} --gtest_filter=${suite}.*
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${suite}${T_SUFFIX}.${wm} PROPERTIES ${props} ENVIRONMENT "${env}"
                           SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    endforeach()
  endforeach()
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

# stx_library_pch(): the standard headers most of the program's sources include, compiled once for all the libraries
# of the program's folders (every one of them position-independent), which take it over. Left out: the office bridge,
# compiled with a sanitizer option of its own, and the libraries that hide their symbols (the native ones), which
# the header would have to be compiled for apart. Called once every folder is added.
function(stx_library_pch)
  add_library(stx_lib_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/lib_pch.cpp)
  stx_pch_without_dates(stx_lib_pch)
  target_precompile_headers(stx_lib_pch PRIVATE
    <algorithm> <array> <chrono> <cmath> <cstdint> <cstdio> <cstring> <functional> <map> <memory> <mutex> <optional>
    <span> <string> <string_view> <utility> <vector>)
  stx_program_libraries(libs ${ARGN})
  foreach(t ${libs})
    get_target_property(visibility ${t} CXX_VISIBILITY_PRESET)
    if(NOT t STREQUAL "stx_lib_pch" AND NOT t STREQUAL "stx_office_lo" AND NOT visibility)
      target_precompile_headers(${t} REUSE_FROM stx_lib_pch)
    endif()
  endforeach()
endfunction()

# stx_program_libraries(<out> <folder>...): the libraries defined in the folders and below them.
function(stx_program_libraries out)
  set(found)
  set(dirs ${ARGN})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
        list(APPEND found ${t})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# stx_library_unity(<folder>...): each library of the program's folders is compiled in batches of up to
# STX_UNITY_BATCH of its sources, one compiler run each, instead of one run per source: most of a source's compile
# time is the headers it includes, which a batch parses once (a cold build of the libraries takes about a third less
# processor). A change to one source compiles its batch again, a few seconds more. The sources of a batch share one
# translation unit, so a name a source keeps to itself (an anonymous namespace, a static function) must not be
# declared by another source of its library; a source that cannot share one is left out of the batches with
# SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists.txt, a library whose sources cannot with UNITY_BUILD OFF. STX_UNITY=OFF compiles each source apart (the gcc check
# does, to name the sources it compiles).
function(stx_library_unity)
  if(NOT STX_UNITY)
    return()
  endif()
  stx_program_libraries(libs ${ARGN})
  foreach(t ${libs})
    # A library whose folder chose (UNITY_BUILD OFF: its sources share too many private names) is left as it is.
    get_target_property(chosen ${t} UNITY_BUILD)
    if(chosen MATCHES "NOTFOUND$")
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${STX_UNITY_BATCH})
    endif()
  endforeach()
endfunction()
