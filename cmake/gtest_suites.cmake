# Registers a GoogleTest program with ctest one test suite at a time: each
# suite runs in one process, its cases one after another (the fixtures
# reset the runtime between them). Cases named in OWN_PROCESS run in a
# process of their own and are left out of their suite's run.
#
#   cmake -DPROGRAM=... -DOUTPUT=... -DWORKDIR=... -DENVIRONMENT=...
#         "-DOWN_PROCESS=Suite.Case;..." -P gtest_suites.cmake
#
# Run after the program is built; writes a file of add_test calls that
# ctest includes.
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${result}")
endif()
get_filename_component(name ${PROGRAM} NAME)
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(current "")
foreach(line ${lines})
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(current ${CMAKE_MATCH_1})
    list(APPEND suites ${current})
  endif()
endforeach()
set(script "")
foreach(suite ${suites})
  set(excluded "")
  foreach(one ${OWN_PROCESS})
    if(one MATCHES "^${suite}\\.")
      string(APPEND excluded ":${one}")
    endif()
  endforeach()
  set(filter "${suite}.*")
  if(excluded)
    string(SUBSTRING "${excluded}" 1 -1 excluded)
    set(filter "${suite}.*-${excluded}")
  endif()
  string(REPLACE "/" "_" test_name "${name}.${suite}")
  string(APPEND script "add_test([=[${test_name}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${filter}]=])\n"
    "set_tests_properties([=[${test_name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=] "
    "ENVIRONMENT [=[${ENVIRONMENT}]=])\n")
endforeach()
foreach(one ${OWN_PROCESS})
  string(REGEX MATCH "^[^.]+" suite "${one}")
  if(suite IN_LIST suites)
    string(APPEND script "add_test([=[${name}.${one}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${one}]=])\n"
      "set_tests_properties([=[${name}.${one}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=] "
      "ENVIRONMENT [=[${ENVIRONMENT}]=] SKIP_REGULAR_EXPRESSION [=[\\[  SKIPPED \\]]=])\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${script}")
