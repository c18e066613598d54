# Read by CTest as it loads the tests: one test for each suite of the test
# executable, which runs that suite's cases in one process.
#
# A process of its own for every case would start the executable some seven
# hundred times; under the sanitizers each start costs seconds of set-up
# (shadow memory, the instrumented globals), far more than most cases take.
# A suite's cases share their process and its message loop, as they do when
# the executable runs on its own.

function(torvelin_add_test_suites executable timeout)
    if(NOT EXISTS "${executable}")
        add_test(torvelin_tests_NOT_BUILT "${executable}")
        return()
    endif()

    execute_process(COMMAND "${executable}" --gtest_list_tests
                    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                    TIMEOUT 300)
    if(NOT result EQUAL 0)
        # Shown as a failing test rather than as no tests at all.
        message(WARNING "Listing the tests failed (${result}):\n${errors}")
        add_test(torvelin_tests_LISTING_FAILED "${executable}" --gtest_list_tests)
        return()
    endif()

    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
        # Suite lines start at the margin ("Suite." or "Prefix/Suite.", maybe
        # followed by a comment); their cases are indented below them.
        if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
            set(suite "${CMAKE_MATCH_1}")
            add_test("${suite}" "${executable}" "--gtest_filter=${suite}.*")
            set_tests_properties("${suite}" PROPERTIES TIMEOUT ${timeout})
        endif()
    endforeach()
endfunction()
