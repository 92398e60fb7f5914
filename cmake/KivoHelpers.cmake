# kivo_library(NAME DIR [DEPS ...] [PRIVATE_DEPS ...])
# A static library from every .cpp directly in DIR and in its listed SUBDIRS.
# Sources are globbed (CONFIGURE_DEPENDS) so that adding a file needs no edit here.
function(kivo_library name dir)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(globs ${dir}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND globs ${dir}/${sub}/*.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  if(NOT srcs)
    # An empty folder still gives a valid (interface-only) target.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_definitions(${name} PRIVATE KIVO_VERSION_STRING="${KIVO_VERSION_STRING}")
endfunction()

# kivo_test_suite(NAME DIR [DEPS ...])
# One GoogleTest executable from every *_test.cpp in DIR; each TEST becomes a CTest case.
# PROPERTIES are extra CTest properties for every case (e.g. RUN_SERIAL TRUE).
function(kivo_test_suite name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp ${dir}/*_fixture.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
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
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# kivo_link_if_exists(TARGET SCOPE lib...): link the libraries that are defined so far.
function(kivo_link_if_exists target scope)
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib})
      target_link_libraries(${target} ${scope} ${lib})
    endif()
  endforeach()
endfunction()
