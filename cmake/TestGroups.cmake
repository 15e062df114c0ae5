# The test groups (unit, e2e, native, web, release) join ctest only where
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
