# Run at build time, after a test program is linked: lists its GoogleTest cases and writes the ctest
# entries for them into CTEST_FILE. Cases run in batches, one process per batch of at most BATCH
# cases of one suite (a process start of a sanitizer build costs about as much as a small case);
# BATCH 1 gives every case a process of its own, for programs whose cases cannot share one.
#
# Inputs (-D): PROGRAM, CTEST_FILE, NAME (the program's target name), BATCH, LABELS, TIMEOUT, LOCK,
# CASE_COST (about what one case costs: an entry's ctest COST is its cases times this, so that ctest
# starts the dearest entries first), LAUNCHER (empty, or a program each entry runs through) and
# LAUNCHER_ARG (empty, or its first argument), CORES
# (the cores an entry keeps busy; 0: a light test, counted as one process), BURSTS (empty, or a
# regular expression: entries of a case that matches take BURST_CORES cores and twice TIMEOUT).

execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_err
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "listing the cases of ${PROGRAM} failed (${status}):\n${listing}\n${listing_err}")
endif()

# The listing: "Suite." lines, each followed by "  Case" lines; parameterised ones carry a comment.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(APPEND suites "${suite}")
    set(cases_${key} "")
  elseif(line MATCHES "^  ([^ ]+)$" AND DEFINED suite)
    list(APPEND cases_${key} "${CMAKE_MATCH_1}")
  endif()
endforeach()

if(NOT CASE_COST)
  set(CASE_COST 1)
endif()
string(REPLACE "," ";" LABELS "${LABELS}")
set(props " LABELS [==[${LABELS}]==]")
if(LOCK)
  string(APPEND props " RESOURCE_LOCK [==[${LOCK}]==]")
endif()
if(NOT CORES)
  set(CORES 0)
endif()

set(script "")
set(count 0)
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  list(LENGTH cases_${key} n)
  if(n EQUAL 0)
    continue()
  endif()
  if(BATCH LESS_EQUAL 1)
    # One process per case, named as the case itself.
    foreach(c IN LISTS cases_${key})
      set(entries_${count}_name "${suite}.${c}")
      set(entries_${count}_filter "${suite}.${c}")
      set(entries_${count}_cases 1)
      math(EXPR count "${count} + 1")
    endforeach()
    continue()
  endif()
  math(EXPR batches "(${n} + ${BATCH} - 1) / ${BATCH}")
  if(batches EQUAL 1)
    set(entries_${count}_name "${NAME}:${suite}")
    set(entries_${count}_filter "${suite}.*")
    set(entries_${count}_cases ${n})
    math(EXPR count "${count} + 1")
    continue()
  endif()
  # Cases are dealt out in turn, so that slow neighbours (a parameter table) are spread over batches.
  math(EXPR last "${batches} - 1")
  foreach(b RANGE ${last})
    set(filter "")
    set(i 0)
    set(in_batch 0)
    foreach(c IN LISTS cases_${key})
      math(EXPR slot "${i} % ${batches}")
      if(slot EQUAL b)
        if(filter)
          string(APPEND filter ":")
        endif()
        string(APPEND filter "${suite}.${c}")
        math(EXPR in_batch "${in_batch} + 1")
      endif()
      math(EXPR i "${i} + 1")
    endforeach()
    math(EXPR number "${b} + 1")
    set(entries_${count}_name "${NAME}:${suite}:${number}")
    set(entries_${count}_filter "${filter}")
    set(entries_${count}_cases ${in_batch})
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()

if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no test cases")
endif()
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  set(command "[==[${PROGRAM}]==] [==[--gtest_filter=${entries_${i}_filter}]==]")
  if(LAUNCHER AND LAUNCHER_ARG)
    set(command "[==[${LAUNCHER}]==] [==[${LAUNCHER_ARG}]==] ${command}")
  elseif(LAUNCHER)
    set(command "[==[${LAUNCHER}]==] ${command}")
  endif()
  string(APPEND script "add_test([==[${entries_${i}_name}]==] ${command})\n")
  math(EXPR cost "${entries_${i}_cases} * ${CASE_COST}")
  set(cores ${CORES})
  set(timeout ${TIMEOUT})
  if(BURSTS AND entries_${i}_filter MATCHES "${BURSTS}")
    set(cores ${BURST_CORES})
    math(EXPR timeout "${TIMEOUT} * 2")
  endif()
  set(load "")
  # A program that skipped a case and failed none ends with 77 (tests/support/TestMain.cpp): ctest
  # then lists the entry as skipped instead of counting it as passed.
  if(cores GREATER 0)
    set(load " PROCESSORS ${cores} RESOURCE_GROUPS cpus:${cores}")
  endif()
  string(APPEND script
         "set_tests_properties([==[${entries_${i}_name}]==] PROPERTIES${props} TIMEOUT ${timeout}${load} COST ${cost} SKIP_RETURN_CODE 77)\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
