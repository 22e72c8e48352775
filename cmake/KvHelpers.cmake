# Shared build helpers: warnings, sanitizers, and one-line test/benchmark/fuzz targets.

set(KV_WARNINGS -Wall -Wextra)

# The debug information names the clone's files relative to its root (run the debugger from
# there): the compiler cache hands an object compiled in one clone to every other clone on the
# machine, and an absolute path would name the folder of whichever clone compiled it first.
add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)
# clang joins a file's relative name with the folder it compiled in (the build folder): that folder
# is named the root, too, so that ./app/... and the generated ./build/... both resolve from it.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fdebug-compilation-dir=.)
endif()

# float-cast-overflow is not part of "undefined": unit replies can carry values beyond the int
# range, and converting those is undefined behaviour.
if(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
# The sanitizer build carries line tables only (file, line and function in sanitizer reports and
# backtraces): full debug information is a third of a test file's compile time and a seventh of a
# library file's. -DKV_TEST_DEBUG_INFO=-g gives it back for a session in the debugger.
set(KV_TEST_DEBUG_INFO -g1 CACHE STRING "Debug information option of the sanitizer build")
if(KV_SANITIZE)
  add_compile_options(${KV_TEST_DEBUG_INFO})
endif()
# The optimised build keeps line tables and function names (enough for perf, backtraces and crash
# reports) instead of full debug information, which was half of its compile time.
# -DKV_RELEASE_DEBUG_INFO=-g gives the full information back for a session in the debugger.
set(KV_RELEASE_DEBUG_INFO -g1 CACHE STRING "Debug information option of the optimised build")
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" AND NOT KV_FUZZ)
  add_compile_options(${KV_RELEASE_DEBUG_INFO})
endif()
# lld links the big test programs in a third of the time the default linker takes.
option(KV_LLD "Link with lld where the compiler can" ON)
if(KV_LLD AND NOT KV_FUZZ)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld KV_HAVE_LLD)
  if(KV_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
if(KV_FUZZ)
  # Instrument everything for coverage; only the fuzz targets link the fuzzer's main. A finding's
  # report needs file and line only, so line tables stand in for full debug information.
  # The object-size check is left out: the address checks already catch every access outside an
  # object, and with it the compiler stops inlining even a vector's operator[], which made row
  # loops of the unit models many times slower.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize=object-size
                      -fno-omit-frame-pointer -gline-tables-only)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# Adds every sub-folder of the current folder that has a CMakeLists.txt. A macro, so that
# sub-folders can hand lists (sources, libraries) back to the folder that calls it. The build checks
# the list again (CONFIGURE_DEPENDS) and configures once more when a folder joins or leaves, as
# scripts/build configures only a new build folder.
macro(kv_add_subfolders)
  file(GLOB _kv_children CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(TRANSFORM _kv_children REPLACE "/CMakeLists.txt$" "")
  list(SORT _kv_children)
  foreach(_kv_child IN LISTS _kv_children)
    add_subdirectory(${_kv_child})
  endforeach()
endmacro()

# kv_glob_test(NAME LIBS ... [LABELS ...] [RESOURCE_LOCK lock] [BATCH n] [CASE_COST c]): one test
# program of every *Test.cpp in this folder (the options as for kv_add_test).
function(kv_glob_test name)
  cmake_parse_arguments(A "" "RESOURCE_LOCK;BATCH;CASE_COST" "LIBS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  if(srcs)
    kv_add_test(${name} SOURCES ${srcs} LIBS ${A_LIBS} LABELS ${A_LABELS} RESOURCE_LOCK ${A_RESOURCE_LOCK}
                BATCH ${A_BATCH} CASE_COST ${A_CASE_COST})
  endif()
endfunction()

# Applies the project's warning flags to a target.
function(kv_warnings target)
  target_compile_options(${target} PRIVATE ${KV_WARNINGS})
endfunction()

# kv_static_library(NAME SOURCES ... [LIBS ...] [INCLUDES ...])
# An internal static library (position independent) that a shared deliverable and the tests link.
# In the sanitizer build (KV_SHARED_PARTS) it is a shared library with every symbol visible
# instead: the eighty test programs then link only their own files, not a copy of every archive
# each, and a process holds one copy of each part even where a test also loads a deliverable.
option(KV_SHARED_PARTS "Build the internal libraries as shared libraries (the test build)" ${KV_SANITIZE})
# In the clang builds (sanitizer and fuzz), each part of four files or more also precompiles the
# standard library headers the project's files use most: reading them was about half of such a
# file's compile. The optimised build compiles without them, so a file that leaves out an include it
# needs still fails there.
set(_kv_parts_pch OFF)
if(KV_SANITIZE OR KV_FUZZ)
  set(_kv_parts_pch ON)
endif()
option(KV_PARTS_PCH "Precompile the common standard headers for each part (the clang builds)" ${_kv_parts_pch})
set(KV_PARTS_PCH_HEADERS <string> <vector> <memory> <algorithm> <cmath> <functional> <cstdio>
    <cstring> <cstdint> <array> <map> <mutex> <string_view> <atomic> <optional> <chrono>
    <unordered_map> <set> <deque> <thread>)
# The compiler cache and clang's precompiled headers: a precompiled header holds the folder it was
# made in, so its users' objects would never be found again in another clone. Its users therefore
# name the header with a plain -include (clang then reads the precompiled one beside it, and the
# cache sees a path relative to the clone), and the cache hashes a checksum file beside the
# precompiled header instead of the header itself (kv_pch_checksum); clang leaves out its time
# stamps.
set(KV_PCH_NO_TIMESTAMP)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(KV_PCH_NO_TIMESTAMP "SHELL:-Xclang -fno-pch-timestamp")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
endif()
# kv_pch_checksum(TARGET HEADERS...): writes the checksum file the compiler cache reads for the
# precompiled header of TARGET: a hash of the compiler and of the headers' text as it reads them.
# The headers are system headers; the project is configured again when one of them changes.
function(kv_pch_checksum target)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  string(SHA256 key "${ARGN}")
  get_property(sum GLOBAL PROPERTY KV_PCH_SUM_${key})
  if(NOT sum)
    set(text "")
    foreach(h IN LISTS ARGN)
      string(APPEND text "#include ${h}\n")
    endforeach()
    set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/kv_pch_${key}.cpp)
    file(WRITE ${probe} "${text}")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -pthread -E -P ${probe}
                    OUTPUT_VARIABLE preprocessed RESULT_VARIABLE failed ERROR_QUIET)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -pthread -M ${probe}
                    OUTPUT_VARIABLE deps ERROR_QUIET)
    if(failed)
      message(FATAL_ERROR "the headers ${ARGN} do not compile")
    endif()
    string(REGEX MATCHALL "/[^ \\\n]+" files "${deps}")
    list(FILTER files EXCLUDE REGEX "kv_pch_")
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
    string(SHA256 sum "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}\n${preprocessed}")
    set_property(GLOBAL PROPERTY KV_PCH_SUM_${key} ${sum})
  endif()
  get_target_property(dir ${target} BINARY_DIR)
  file(WRITE ${dir}/CMakeFiles/${target}.dir/cmake_pch.hxx.pch.sum "${sum}\n")
endfunction()
function(kv_static_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(KV_SHARED_PARTS)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  list(LENGTH A_SOURCES count)
  if(KV_PARTS_PCH AND count GREATER_EQUAL 4)
    target_precompile_headers(${name} PRIVATE ${KV_PARTS_PCH_HEADERS})
    target_compile_options(${name} PRIVATE ${KV_PCH_NO_TIMESTAMP})
    kv_pch_checksum(${name} ${KV_PARTS_PCH_HEADERS})
  endif()
  kv_warnings(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include ${A_INCLUDES})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# kv_shared_library(NAME SOURCES ... [LIBS ...])
# A shared deliverable: hidden visibility, only what is marked KV_EXPORT leaves it.
function(kv_shared_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  kv_warnings(${name})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  if(A_LIBS AND KV_SHARED_PARTS)
    # The parts are libraries of their own there: whoever links the deliverable needs them too.
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  elseif(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
endfunction()

# kv_add_test(NAME SOURCES ... [LIBS ...] [LABELS unit|integration|gui|program] [TIMEOUT s]
#             [RESOURCE_LOCK lock] [EACH_CASE_ALONE] [BATCH n] [CASE_COST c] [BURSTS regex])
# A GoogleTest program registered with ctest (kv_register_tests). Tests that share a RESOURCE_LOCK
# never run at the same time, and each of their cases runs alone, as with EACH_CASE_ALONE. Tests
# labelled gui or program run on a virtual display of their own each. A program whose cases
# each build a whole studio names a smaller BATCH and its CASE_COST (about seconds per case), so
# that ctest starts its batches first and spreads them over the cores. Cases whose name matches
# BURSTS start many programs at once (see kv_register_tests).
function(kv_add_test name)
  cmake_parse_arguments(A "EACH_CASE_ALONE" "TIMEOUT;RESOURCE_LOCK;BATCH;CASE_COST;BURSTS" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  kv_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/tests)
  # GUI tests write what they draw into screens/ of the build folder (tests/support/ScreensDir.h).
  # The main is the project's (tests/support/TestMain.cpp): a window test's, started by hand, runs
  # itself on a display of its own.
  set(main kv_test_main)
  if("gui" IN_LIST A_LABELS OR "program" IN_LIST A_LABELS)
    set(main kv_test_main_display)
  endif()
  kv_test_main(${main})
  target_link_libraries(${name} PRIVATE ${A_LIBS} ${main} GTest::gmock GTest::gtest)
  # -pthread everywhere, as the GLib users get it: the shared precompiled header needs one set of
  # predefined macros (_REENTRANT, and _FILE_OFFSET_BITS as wx sets it) across the test programs.
  target_compile_options(${name} PRIVATE ${KV_TEST_DEBUG_INFO} ${KV_TEST_SANITIZE_OPTIONS} -pthread -Winvalid-pch)
  target_compile_definitions(${name} PRIVATE _FILE_OFFSET_BITS=64)
  kv_test_precompiled_headers(${name})
  set(alone)
  if(A_EACH_CASE_ALONE OR A_RESOURCE_LOCK)
    set(alone EACH_CASE_ALONE)
  endif()
  kv_register_tests(${name} LABELS ${A_LABELS} TIMEOUT ${A_TIMEOUT} RESOURCE_LOCK ${A_RESOURCE_LOCK}
                    BATCH ${A_BATCH} CASE_COST ${A_CASE_COST} BURSTS ${A_BURSTS} ${alone})
endfunction()

# kv_test_main(NAME): the object library of the test programs' main (tests/support/TestMain.cpp),
# made once: kv_test_main for the programs that need no display, kv_test_main_display for the
# window and program tests.
function(kv_test_main name)
  if(TARGET ${name})
    return()
  endif()
  add_library(${name} OBJECT ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
  kv_warnings(${name})
  target_link_libraries(${name} PRIVATE GTest::gmock GTest::gtest)
  target_compile_options(${name} PRIVATE ${KV_TEST_DEBUG_INFO} ${KV_TEST_SANITIZE_OPTIONS} -pthread)
  target_compile_definitions(${name} PRIVATE _FILE_OFFSET_BITS=64
                             KV_TEST_NEEDS_DISPLAY=$<IF:$<STREQUAL:${name},kv_test_main_display>,1,0>)
endfunction()

# kv_register_tests(TARGET [LABELS ...] [TIMEOUT s] [RESOURCE_LOCK lock] [EACH_CASE_ALONE]
#                   [BATCH n] [CASE_COST c] [BURSTS regex])
# Lists the cases of a GoogleTest program after each link and registers them with ctest: the cases
# of a suite run in batches of up to KV_TEST_BATCH per process (named program:Suite[:n]), or each
# case alone (named Suite.Case). A process start of the sanitizer build costs most of a second of
# CPU (loading the libraries, the sanitizers' set-up, the leak check at exit), more than most
# cases, so batches save most of the test time; a batch's failure shows every case's output.
#
# What a test costs the machine, by its kind: a window test (label gui) keeps a core busy with
# itself and its virtual display; a program test (label program) two, with the program it starts
# and that program's display; a case whose name (Suite.Case) matches BURSTS starts many programs
# at once and takes KV_TEST_BURST_PROCESSORS cores, with twice the time. ctest counts these as the
# test's PROCESSORS against -j, and as slots of the resource "cpus" (RESOURCE_GROUPS) against the
# machine's cores that scripts/test names in its resource file, so that a -j above the cores
# never runs more of these tests at once than the machine has cores for.
set(KV_TEST_BATCH 16 CACHE STRING "Test cases of one suite that share a process")
set(KV_TEST_BURST_PROCESSORS 4 CACHE STRING "Cores a test case takes that starts many programs at once")
function(kv_register_tests name)
  cmake_parse_arguments(A "EACH_CASE_ALONE" "TIMEOUT;RESOURCE_LOCK;BATCH;CASE_COST;BURSTS" "LABELS" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(batch ${KV_TEST_BATCH})
  if(A_BATCH AND A_BATCH LESS batch)
    set(batch ${A_BATCH})
  endif()
  if(A_EACH_CASE_ALONE)
    set(batch 1)
  endif()
  # Cases that take turns with a lock run one after another: they start first, so that their chain
  # runs beside the other tests instead of after them.
  set(case_cost 1)
  if(A_RESOURCE_LOCK)
    set(case_cost 10)
  endif()
  if(A_CASE_COST)
    set(case_cost ${A_CASE_COST})
  endif()
  # Every test runs in a session of its own (tests/support/own-session, copied to KV_OWN_SESSION):
  # a home and an environment of its own, nothing of the desktop the run was started from. Window
  # tests each run on a virtual display of their own besides (--display: own-display), so that no
  # other test's windows lie over theirs or take their keyboard focus; the others on none.
  set(launcher "")
  set(display "")
  if(KV_OWN_SESSION)
    set(launcher ${KV_OWN_SESSION})
    if("gui" IN_LIST A_LABELS OR "program" IN_LIST A_LABELS)
      set(display --display)
    endif()
  endif()
  set(cores 0)
  if("program" IN_LIST A_LABELS)
    set(cores 2)
  elseif("gui" IN_LIST A_LABELS)
    set(cores 1)
  endif()
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_cases.cmake")
  string(REPLACE ";" "," labels "${A_LABELS}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "PROGRAM=$<TARGET_FILE:${name}>" -D "CTEST_FILE=${ctest_file}"
            -D "NAME=${name}" -D "BATCH=${batch}" -D "LABELS=${labels}" -D "TIMEOUT=${A_TIMEOUT}"
            -D "LOCK=${A_RESOURCE_LOCK}" -D "CASE_COST=${case_cost}" -D "LAUNCHER=${launcher}"
            -D "LAUNCHER_ARG=${display}"
            -D "CORES=${cores}" -D "BURSTS=${A_BURSTS}" -D "BURST_CORES=${KV_TEST_BURST_PROCESSORS}"
            -P ${KV_LIST_TESTS_SCRIPT}
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE ${include_file}
    "if(EXISTS [==[${ctest_file}]==])\n  include([==[${ctest_file}]==])\nelse()\n"
    "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
set(KV_LIST_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KvListTests.cmake)

# Test programs share one precompiled GoogleTest/GoogleMock header: those headers are most of what
# the compiler reads for a test file. It only saves reading; each file still includes what it uses.
function(kv_test_precompiled_headers name)
  if(NOT KV_TEST_PCH)
    return()
  endif()
  if(NOT TARGET kv_test_pch)
    # A program of its own, so that the header is compiled with the test programs' flags.
    file(WRITE ${CMAKE_BINARY_DIR}/kv_test_pch.cpp "int main() { return 0; }\n")
    add_executable(kv_test_pch ${CMAKE_BINARY_DIR}/kv_test_pch.cpp)
    target_link_libraries(kv_test_pch PRIVATE GTest::gmock GTest::gtest)
    target_compile_options(kv_test_pch PRIVATE ${KV_TEST_DEBUG_INFO} ${KV_TEST_SANITIZE_OPTIONS} -pthread
                           ${KV_PCH_NO_TIMESTAMP})
    target_compile_definitions(kv_test_pch PRIVATE _FILE_OFFSET_BITS=64)
    target_precompile_headers(kv_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    kv_pch_checksum(kv_test_pch <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${name} REUSE_FROM kv_test_pch)
endfunction()
option(KV_TEST_PCH "Precompile the GoogleTest headers for the test programs" ON)
# In the sanitizer build the test programs' own files leave out the null-pointer and alignment
# checks of the undefined-behaviour sanitizer: a check on every member access of GoogleTest's and
# GoogleMock's code made a fifth of their compile time. The address sanitizer still reports a null
# access, and the libraries under test keep every check.
set(KV_TEST_SANITIZE_OPTIONS)
if(KV_SANITIZE)
  set(KV_TEST_SANITIZE_OPTIONS -fno-sanitize=null,alignment)
endif()

# kv_add_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark program run by scripts/bench.
function(kv_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  kv_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_property(GLOBAL APPEND PROPERTY KV_BENCHMARKS ${name})
endfunction()

# kv_add_fuzz(NAME SOURCES ... [LIBS ...]): a libFuzzer target run by scripts/fuzz.
function(kv_add_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY KV_FUZZERS ${name})
endfunction()

if(KV_TESTS OR KV_BENCH)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KV_BENCH)
  find_package(benchmark REQUIRED)
endif()
