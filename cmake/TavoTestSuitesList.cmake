# Run by tavo_add_test_suites after a build: writes into OUTPUT the list
# TAVO_TEST_SUITES of PROGRAM's suites that hold a case not matching EXCLUDE.
execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests "--gtest_filter=*-${EXCLUDE}"
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${status}):\n${listing}")
endif()

# A suite line has no leading blank and ends with '.', perhaps followed by a
# comment about its type parameter.
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "set(TAVO_TEST_SUITES [==[${suites}]==])\n")
