# corvane_library(<folder-name> [USES <targets>...] [EXTERNAL <targets>...])
# One static library per source folder, named corvane_<folder with / as _>.
# Sources are the folder's own .cpp files (not its subfolders); a main.cpp is the program's, not the library's.
function(corvane_library)
  cmake_parse_arguments(ARG "" "" "USES;EXTERNAL" ${ARGN})
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" name "corvane_${rel}")
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_USES} ${ARG_EXTERNAL})
  set(CORVANE_LIBRARY ${name} PARENT_SCOPE)
endfunction()

# corvane_test_code(<target> [BENCHMARK] [UNOPTIMISED])
# Test programs, their fixtures and the benchmarks: line tables only (-g1), which is what a failure's
# backtrace needs (function, file and line), and for tests and fixtures -O1. The libraries they
# exercise keep the build type's flags, so tests still run the optimised code and the benchmarks
# (which keep -O2) measure it. UNOPTIMISED: -O0 for a test program whose own code does little but
# call the libraries and compare, where the time goes into compiling it (every tree, the program's
# and each sanitizer's, builds each test program again with its own flags): it then compiles in
# about half the time, and its cases run as fast, the libraries' code being the same. A program whose
# cases do heavy work of their own keeps -O1: under AddressSanitizer the two settings programs took
# twice as long at -O0, the export's a fifth longer.
function(corvane_test_code target)
  cmake_parse_arguments(ARG "BENCHMARK;UNOPTIMISED" "" "" ${ARGN})
  if(ARG_UNOPTIMISED)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O0>)
  elseif(NOT ARG_BENCHMARK)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

# corvane_test_folder(<folder under tests/> [UNOPTIMISED] USES <targets>...)
# One test program per folder of tests, its cases registered with CTest by corvane_register_tests;
# UNOPTIMISED as for corvane_test_code.
function(corvane_test_folder)
  cmake_parse_arguments(ARG "UNOPTIMISED" "" "USES" ${ARGN})
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" name "test_${rel}")
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # Tests that read committed files of the tree (seed corpora, golden files) find them from here.
  target_compile_definitions(${name} PRIVATE CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_USES} corvane_test_fixtures GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_UNOPTIMISED)
    corvane_test_code(${name} UNOPTIMISED)
  else()
    corvane_test_code(${name})
  endif()
  # In a ThreadSanitizer tree, the steady-clock timed lock that its runtime would not see.
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/tsan_clocklock.cpp")
  endif()
  list(LENGTH sources files)
  corvane_register_tests(${name} "${rel}" ${files})
endfunction()

# corvane_register_tests(<test program> <label> <test files>)
# Registers a test program's cases with CTest, run from the program's build folder with Qt's
# offscreen platform and the folder's own config folder. By default each case is a test of its own
# (`ctest -R Suite.Case`), in a process of its own. With CORVANE_TEST_SHARDS the program is split
# into a shard per two test files (about a dozen cases), each run in one process by GoogleTest's
# sharding: starting a test process costs more than a typical case here (the dynamic loader alone
# takes a tenth of a second over Qt's and FFmpeg's libraries), so on a small machine the suite
# takes half the time. A failed shard's output names its failed cases.
function(corvane_register_tests target label files)
  set(config "${CMAKE_CURRENT_BINARY_DIR}/config")
  if(NOT CORVANE_TEST_SHARDS)
    gtest_discover_tests(${target}
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      # Every property value must be a single item: the discovery script splits lists into
      # separate arguments, which would turn the second variable of one ENVIRONMENT list into a
      # property name and take the labels with it.
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                 ENVIRONMENT_MODIFICATION "CORVANE_CONFIG_DIR=set:${config}"
                 LABELS "${label}"
      DISCOVERY_TIMEOUT 60)
    return()
  endif()
  # A fresh tree has no timings of an earlier run, and CTest then starts the shards in the order of
  # their registration; the window's shards, whose played cards take up to two minutes each, are
  # given a higher cost so that they start first and no long shard runs alone at the end.
  if(label STREQUAL "app")
    set(cost 10)
  else()
    set(cost 1)
  endif()
  math(EXPR shards "(${files} + 1) / 2")
  math(EXPR last "${shards} - 1")
  foreach(k RANGE ${last})
    set(test "${target}.shard${k}of${shards}")
    add_test(NAME ${test} COMMAND ${target} --gtest_brief=1 WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${test} PROPERTIES
      LABELS "${label}"
      COST ${cost}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CORVANE_CONFIG_DIR=${config};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${k}")
  endforeach()
endfunction()
