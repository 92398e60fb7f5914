# kivo_library(NAME DIR [SUBDIRS ...] [DEPS ...] [PRIVATE_DEPS ...])
# A static library from every .cpp directly in DIR and in its listed SUBDIRS. DEPS are
# the libraries its public headers need (they must match the folder README's
# "Depends on" line, which scripts/check-layers enforces for includes); PRIVATE_DEPS are
# third-party libraries used only inside its .cpp files.
# Sources are globbed (CONFIGURE_DEPENDS) so that adding a file needs no edit here.
# Headers are named from the source root ("engine/graphics/image.h"), which the top
# CMakeLists.txt puts on the include path once for every target.
function(kivo_library name dir)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(globs ${dir}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND globs ${dir}/${sub}/*.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  if(NOT srcs)
    message(FATAL_ERROR "kivo_library(${name}): no sources in ${dir}")
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# kivo_test_suite(NAME DIR [DEPS ...] [EXCLUDE subdir ...] [PROPERTIES ...])
# One GoogleTest executable from every *_test.cpp and *_fixture.cpp below DIR, at any
# depth (tests/<path>/<name>_test.cpp tests <path>/<name>.cpp), except below the EXCLUDE
# subfolders (which have suites of their own). Each TEST becomes a CTest case.
# PROPERTIES are extra CTest properties for every case (e.g. RUN_SERIAL TRUE).
function(kivo_test_suite name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE;PROPERTIES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp ${dir}/*_fixture.cpp)
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${dir}/${sub}/")
  endforeach()
  if(NOT srcs)
    message(FATAL_ERROR "kivo_test_suite(${name}): no tests below ${dir}")
  endif()
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  # Every suite runs with private per-user folders (tests/support/private_home.cpp).
  target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/private_home.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KIVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KIVO_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KIVO_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;KIVO_TEST_OUTPUT_DIR=${CMAKE_BINARY_DIR}/test-output"
               ${ARG_PROPERTIES})
endfunction()

# kivo_fuzz_target(NAME SOURCE [DEPS ...]): a libFuzzer executable (KIVO_FUZZ builds only).
function(kivo_fuzz_target name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
