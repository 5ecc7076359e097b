# korvanel_library(NAME DEPS ...): one static library per source folder, from every .cpp in it.
function(korvanel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(korvanel_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(korvanel_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(korvanel_${name} ${scope} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(korvanel_${name} ${scope} ${ARG_DEPS})
endfunction()

# Every test has a time limit, so a hang fails instead of stalling a run until CI's own limit.
set(KORVANEL_TEST_TIMEOUT 120)
if(KORVANEL_SANITIZE)
  # Unoptimised code under ASan and UBSan runs the solver's scene tables 6-7 times slower (60 s for
  # the longest on 15 cores).
  set(KORVANEL_TEST_TIMEOUT 600)
endif()

# korvanel_tests(MODULE DEPS ...): one GoogleTest binary per test folder, every *_test.cpp in it;
# tests are registered as MODULE/Suite.Case so that `ctest -R MODULE/` runs one layer.
function(korvanel_tests module)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${module} ${sources})
  target_include_directories(test_${module} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${module} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(test_${module} TEST_PREFIX "${module}/" DISCOVERY_TIMEOUT 120
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${KORVANEL_TEST_TIMEOUT})
endfunction()

# korvanel_benchmark(NAME DEPS ...): bench/NAME.cpp as a Google Benchmark program.
function(korvanel_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
