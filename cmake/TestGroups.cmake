# The test groups (unit, e2e, native, web, release, docs) join ctest only where
# their tools are found. On a developer's machine a group that cannot join
# is a notice; under CI (CI=true) every group must run, so it is an error
# that names the group.
function(quellmoor_group_missing groups level text)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "Under CI every test group must run, and the ${groups} tests cannot: ${text}")
  endif()
  message(${level} "${text}")
endfunction()

# One Python test file, `dir`/NAME.py, as one ctest test GROUP.NAME,
# labelled GROUP, run with `python` in `dir` with the ENVIRONMENT given,
# beside what every Python test has: tests/ on PYTHONPATH (the shared
# harness, tests/harness), its scratch space QUELLMOOR_E2E_WORK, and no
# bytecode written into the checkout. A skipped case reads as a skip, not a
# pass: the test is reported skipped when unittest says it skipped any.
function(quellmoor_python_test group name python dir)
  cmake_parse_arguments(PARSE_ARGV 4 ARG "" "" "ENVIRONMENT")
  add_test(NAME ${group}.${name}
           COMMAND ${python} -m unittest -v ${name}
           WORKING_DIRECTORY ${dir})
  set(environment "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests"
    "QUELLMOOR_E2E_WORK=${CMAKE_BINARY_DIR}/e2e-work" "PYTHONDONTWRITEBYTECODE=1"
    ${ARG_ENVIRONMENT})
  set_tests_properties(${group}.${name} PROPERTIES
    ENVIRONMENT "${environment}" LABELS ${group} TIMEOUT 600
    SKIP_REGULAR_EXPRESSION "OK \\(skipped=[0-9]+\\)")
endfunction()

# Every test_*.py of the calling folder, each by quellmoor_python_test, with
# the ENVIRONMENT given and the PROPERTIES set on each. The tests named in
# WINDOWS_BUILD photograph the Windows build under Wine too: they are given
# its paths, and left out where there is no Windows build.
#
# The tests named in RELEASE_DEPENDENT need a program that not every Debian
# release has (a compositor only one release's archive holds, say): they
# skip themselves, with the reason, where the release cannot run them
# (harness.release), and are labelled release-dependent, so that CI takes
# their skip (tools/ctest_progress.py); where the release has the program,
# such a test fails under CI instead of skipping.
function(quellmoor_python_tests group python)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "ENVIRONMENT;WINDOWS_BUILD;PROPERTIES;RELEASE_DEPENDENT")
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.py)
  foreach(test ${tests})
    get_filename_component(name ${test} NAME_WE)
    set(environment ${ARG_ENVIRONMENT})
    if(name IN_LIST ARG_WINDOWS_BUILD)
      if(NOT QUELLMOOR_SCR)
        continue()
      endif()
      list(APPEND environment "QUELLMOOR_SCR=${QUELLMOOR_SCR}" "QUELLMOOR_PROBE_DIR=${QUELLMOOR_PROBE_DIR}")
    endif()
    quellmoor_python_test(${group} ${name} ${python} ${CMAKE_CURRENT_SOURCE_DIR}
      ENVIRONMENT ${environment})
    if(ARG_PROPERTIES)
      set_tests_properties(${group}.${name} PROPERTIES ${ARG_PROPERTIES})
    endif()
    if(name IN_LIST ARG_RELEASE_DEPENDENT)
      set_property(TEST ${group}.${name} APPEND PROPERTY LABELS release-dependent)
    endif()
  endforeach()
endfunction()
