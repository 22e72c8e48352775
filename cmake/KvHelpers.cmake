# Shared build helpers: warnings, sanitizers, and one-line test/benchmark/fuzz targets.

set(KV_WARNINGS -Wall -Wextra)

# float-cast-overflow is not part of "undefined": unit replies can carry values beyond the int
# range, and converting those is undefined behaviour.
if(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
if(KV_FUZZ)
  # Instrument everything for coverage; only the fuzz targets link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# Adds every sub-folder of the current folder that has a CMakeLists.txt. A macro, so that
# sub-folders can hand lists (sources, libraries) back to the folder that calls it.
macro(kv_add_subfolders)
  file(GLOB _kv_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _kv_children)
  foreach(_kv_child IN LISTS _kv_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_kv_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_kv_child}/CMakeLists.txt)
      add_subdirectory(${_kv_child})
    endif()
  endforeach()
endmacro()

# kv_glob_test(NAME LIBS ... [LABELS ...] [RESOURCE_LOCK lock]): one test program of every
# *Test.cpp in this folder.
function(kv_glob_test name)
  cmake_parse_arguments(A "" "RESOURCE_LOCK" "LIBS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  if(srcs)
    if(A_RESOURCE_LOCK)
      kv_add_test(${name} SOURCES ${srcs} LIBS ${A_LIBS} LABELS ${A_LABELS} RESOURCE_LOCK ${A_RESOURCE_LOCK})
    else()
      kv_add_test(${name} SOURCES ${srcs} LIBS ${A_LIBS} LABELS ${A_LABELS})
    endif()
  endif()
endfunction()

# Applies the project's warning flags to a target.
function(kv_warnings target)
  target_compile_options(${target} PRIVATE ${KV_WARNINGS})
endfunction()

# kv_static_library(NAME SOURCES ... [LIBS ...] [INCLUDES ...])
# An internal static library (position independent) that a shared deliverable and the tests link.
function(kv_static_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  kv_warnings(${name})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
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
  if(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
endfunction()

# kv_add_test(NAME SOURCES ... [LIBS ...] [LABELS unit|integration|gui] [TIMEOUT s]
#             [RESOURCE_LOCK lock])
# A GoogleTest program registered with ctest; each test case becomes its own ctest entry (its own
# process). Tests that share a RESOURCE_LOCK never run at the same time.
function(kv_add_test name)
  cmake_parse_arguments(A "" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_executable(${name} ${A_SOURCES})
  kv_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/tests)
  # GUI tests write what they draw into screens/ of the build folder (tests/support/ScreensDir.h).
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main)
  # Parameterised tests are named by their suites' name generators; without NO_PRETTY_VALUES
  # ctest would append the printed parameter (often a byte dump) to such names.
  set(lock)
  if(A_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT} ${lock}
    DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()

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
endfunction()

if(KV_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KV_BENCH)
  find_package(benchmark REQUIRED)
endif()
