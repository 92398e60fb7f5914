# cmake -DSOURCE_DIR=<source> -DTREE=<build tree> -P KivoSharedContent.cmake
# The CTest fixture of a build tree that shares another tree's game folder
# (KIVO_CONTENT_TREE, e.g. the sanitizer build sharing the release build's): brings
# <TREE>/game up to date by building TREE's content target (which builds kivo-tool there
# first when needed). A TREE never configured is configured first with the release
# preset's settings (Ninja, Release), so that `ctest --preset asan` works on its own.
if(NOT SOURCE_DIR OR NOT TREE)
  message(FATAL_ERROR "KivoSharedContent.cmake needs -DSOURCE_DIR=... and -DTREE=...")
endif()
if(NOT EXISTS "${TREE}/CMakeCache.txt")
  message(STATUS "The game content comes from ${TREE}, which is not configured yet: configuring it")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${TREE}" -G Ninja
                          -DCMAKE_BUILD_TYPE=Release
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Configuring ${TREE} for the game content failed (${result})")
  endif()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${TREE}" --target content
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Building the game content in ${TREE} failed (${result}); try "
                      "`cmake --build ${TREE} --target content` (KIVO_CONTENT must be ON there)")
endif()
