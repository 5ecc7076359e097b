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
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# korvanel_benchmark(NAME DEPS ...): bench/NAME.cpp as a Google Benchmark program.
function(korvanel_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
