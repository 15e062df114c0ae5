# The fuzz targets (tests/fuzz): built by clang as a sub-build in fuzz/, each
# run as the unit test fuzz.NAME for QM_FUZZ_SECONDS from its seeds
# (tests/fuzz/seeds/NAME), the inputs it finds kept in fuzz/corpus/NAME.
# Where clang cannot link libFuzzer with both sanitizers they are left out,
# in one line; under CI on Debian 13, whose tools/setup.sh installs clang for
# them, that is an error.
set(QM_FUZZ_SECONDS 6 CACHE STRING "Seconds each fuzz target runs as a test")

function(quellmoor_fuzz_targets)
  find_program(QM_CLANGXX NAMES clang++)
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/fuzz-probe.cpp)
  file(WRITE ${probe} "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  set(linked 1)
  if(QM_CLANGXX)
    execute_process(COMMAND ${QM_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe}
                            -o ${CMAKE_BINARY_DIR}/CMakeFiles/fuzz-probe
                    RESULT_VARIABLE linked OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(NOT linked EQUAL 0)
    set(release "")
    if(EXISTS /etc/os-release)
      file(STRINGS /etc/os-release release REGEX "^VERSION_ID=")
    endif()
    set(text "The fuzz targets are not built: clang++ cannot link libFuzzer with ASan and UBSan (apt-get install clang libclang-rt-dev)")
    if(release STREQUAL "VERSION_ID=\"13\"")
      quellmoor_group_missing("unit (fuzz targets)" NOTICE "${text}")
    else()
      message(NOTICE "${text}")
    endif()
    return()
  endif()
  include(ExternalProject)
  set(dir ${CMAKE_BINARY_DIR}/fuzz)
  ExternalProject_Add(quellmoor_fuzz
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz
    BINARY_DIR ${dir}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${QM_CLANGXX}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  foreach(name ${ARGN})
    file(MAKE_DIRECTORY ${dir}/corpus/${name})
    add_test(NAME fuzz.${name}
             COMMAND ${dir}/${name}_fuzz -max_total_time=${QM_FUZZ_SECONDS} -timeout=10
                     -rss_limit_mb=2048 -print_final_stats=1
                     ${dir}/corpus/${name} ${CMAKE_SOURCE_DIR}/tests/fuzz/seeds/${name})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS unit TIMEOUT 120)
  endforeach()
endfunction()
