# Run after a test program is built: lists its tests and writes one CTest test per test suite (a fixture
# or a parameterised family), running that suite's tests in one process.
#
# One process per suite rather than per test: starting a test program (Qt, its platform plugin, fonts)
# costs more than most tests themselves, and CTest's parallel runs still spread the suites over the cores.
# A suite's tests share a fixture and already run in one process when the program runs alone.
#
# Expects TEST_EXECUTABLE, CTEST_FILE, TEST_PREFIX (put before each suite's name, as two programs may
# hold suites of one name), TEST_ENVIRONMENT (a list of NAME=value) and SKIPPED_EXIT_CODE.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${TEST_ENVIRONMENT} "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${status}):\n${listing}")
endif()

# A suite whose tests passed with some skipped ends with SKIPPED_EXIT_CODE, which CTest counts as skipped.
if(NOT SKIPPED_EXIT_CODE)
  message(FATAL_ERROR "No SKIPPED_EXIT_CODE: without it CTest would take every passing suite for skipped")
endif()
list(APPEND TEST_ENVIRONMENT "TARVEL_TEST_SKIPPED_EXIT_CODE=${SKIPPED_EXIT_CODE}")

set(script "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suites start at the line's start and end with a dot (a parameterised one may carry a comment after
  # it); their tests are the indented lines below.
  # A suite named DISABLED_ runs only when a test asks for it (a planted fault a test must find), never here.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
  else()
    set(suite "")
  endif()
  if(NOT suite STREQUAL "" AND NOT suite MATCHES "^DISABLED_")
    string(APPEND script
      "add_test([==[${TEST_PREFIX}${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${TEST_PREFIX}${suite}]==] PROPERTIES ENVIRONMENT [==[${TEST_ENVIRONMENT}]==]\n"
      "  SKIP_RETURN_CODE ${SKIPPED_EXIT_CODE})\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
