# Precompiled headers: the standard library, Qt's widgets and GoogleTest are what most files of a
# target parse, and parsing them again for every file was most of a cold build. Each target
# precompiles them once (with its own flags, so the sanitizer and fuzz trees get theirs). Only
# headers from outside the tree are named, in angle brackets: the generated header is then the same
# text in every clone, which the shared compiler cache needs to hit across clones
# (scripts/ccache-env.sh sets the sloppiness ccache asks for with precompiled headers).
set(CORVANE_PCH_STD algorithm array atomic chrono cstdint cstring functional map memory mutex optional
                    span string string_view vector)
set(CORVANE_PCH_QT QtCore/QDir QtCore/QFile QtCore/QPointer QtCore/QString QtCore/QTimer QtGui/QFont
                   QtGui/QFontMetrics QtGui/QImage QtGui/QKeyEvent QtGui/QPainter QtGui/QPixmap
                   QtWidgets/QApplication QtWidgets/QLabel QtWidgets/QWidget)
set(CORVANE_PCH_TEST gtest/gtest.h)

# corvane_precompile(<target> [QT] [TEST]): the standard headers, with QT Qt's widgets, with TEST
# GoogleTest. A precompiled header costs about as much as two files of the target, so a library of
# fewer than eight files takes none.
function(corvane_precompile target)
  cmake_parse_arguments(ARG "QT;TEST" "" "" ${ARGN})
  set(headers ${CORVANE_PCH_STD})
  if(ARG_QT)
    list(APPEND headers ${CORVANE_PCH_QT})
  endif()
  if(ARG_TEST)
    list(APPEND headers ${CORVANE_PCH_TEST})
  endif()
  set(entries "")
  foreach(header IN LISTS headers)
    list(APPEND entries "$<$<COMPILE_LANGUAGE:CXX>:<${header}$<ANGLE-R>>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${entries})
  # clang records the time of every header in the precompiled header and refuses it when one
  # differs, which a copy from the compiler cache in another clone does.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
  endif()
endfunction()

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
  list(LENGTH sources count)
  if(count LESS 8)
  elseif("Qt6::Widgets" IN_LIST ARG_EXTERNAL OR "corvane_platform_ui" IN_LIST ARG_USES)
    corvane_precompile(${name} QT)
  else()
    corvane_precompile(${name})
  endif()
  set(CORVANE_LIBRARY ${name} PARENT_SCOPE)
endfunction()

# corvane_test_code(<target>)
# Test programs, their fixtures and the benchmarks: line tables only (-g1), which is what a failure's
# backtrace needs (function, file and line), and for tests and fixtures -O1. The libraries they
# exercise keep the build type's flags, so tests still run the optimised code and the benchmarks
# (which keep -O2) measure it.
function(corvane_test_code target)
  cmake_parse_arguments(ARG "BENCHMARK" "" "" ${ARGN})
  if(NOT ARG_BENCHMARK)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

# corvane_test_folder(<folder under tests/> USES <targets>...)
# One test program per folder of tests; each test case is its own CTest test.
function(corvane_test_folder)
  cmake_parse_arguments(ARG "" "" "USES" ${ARGN})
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
  corvane_test_code(${name})
  if("corvane_platform_ui" IN_LIST ARG_USES)
    corvane_precompile(${name} TEST QT)
  else()
    corvane_precompile(${name} TEST)
  endif()
  # In a ThreadSanitizer tree, the steady-clock timed lock that its runtime would not see.
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
    target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/tsan_clocklock.cpp")
    set_source_files_properties("${PROJECT_SOURCE_DIR}/cmake/tsan_clocklock.cpp" TARGET_DIRECTORY ${name}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    # Every property value must be a single item: the discovery script splits lists into separate
    # arguments, which would turn the second variable of one ENVIRONMENT list into a property name
    # and take the labels with it.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "CORVANE_CONFIG_DIR=set:${CMAKE_CURRENT_BINARY_DIR}/config"
               LABELS "${rel}"
    DISCOVERY_TIMEOUT 60)
endfunction()
