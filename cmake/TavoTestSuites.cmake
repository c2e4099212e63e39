# tavo_add_test_suites(TARGET EXCLUDE <gtest pattern> [PROPERTIES <test properties>...])
#
# One CTest entry per GoogleTest suite of TARGET, named after the suite and
# run as --gtest_filter=<suite>.*, instead of one entry per test case: a test
# program that links the whole application spends about a second loading
# before its first test, which one process per case pays hundreds of times.
# The cases matching EXCLUDE are left out. As with gtest_discover_tests, the
# program lists its suites after each build, and CTest reads the list when it
# starts.
set(TAVO_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TavoTestSuitesList.cmake)

function(tavo_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "EXCLUDE" "PROPERTIES")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      "-DPROGRAM=$<TARGET_FILE:${target}>"
      "-DEXCLUDE=${ARG_EXCLUDE}"
      "-DWORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
      "-DOUTPUT=${list_file}"
      -P ${TAVO_TEST_SUITES_SCRIPT}
    BYPRODUCTS ${list_file}
    VERBATIM)
  set(properties "")
  foreach(item IN LISTS ARG_PROPERTIES)
    string(APPEND properties " [==[${item}]==]")
  endforeach()
  string(CONCAT content
    "if(EXISTS [==[${list_file}]==])\n"
    "  include([==[${list_file}]==])\n"
    "  foreach(suite IN LISTS TAVO_TEST_SUITES)\n"
    "    add_test(\"\${suite}\" [==[$<TARGET_FILE:${target}>]==] \"--gtest_filter=\${suite}.*-${ARG_EXCLUDE}\")\n"
    "    set_tests_properties(\"\${suite}\" PROPERTIES WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]${properties})\n"
    "  endforeach()\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT ${include_file} CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
