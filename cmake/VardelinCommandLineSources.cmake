# The sources that read a command line with CLI11 are compiled at a cheap level of their own:
# -O0 in the sanitizer builds and -O1 in the release build. CLI11 is header only, and its parser
# took most of their compile time (about twenty seconds of CPU time each, instrumented at the
# sanitizer builds' -O1; two thirds of that at -O0, four fifths at -O1 against -O2); their own
# code reads the options and calls the libraries, which keep the build's level and its checks.
# The benchmarks keep the release build's level, since their own loops are timed. A source
# counts when it includes CLI11 or one of the project's headers that do (VARDELIN_CLI11_HEADERS).
# Test programs are compiled at a cheap level already (VardelinTest.cmake) and are left alone.
# A source given options of its own leaves its target's unity batches and is compiled apart.
set(VARDELIN_CLI11_HEADERS CLI/CLI.hpp cli/Cli.h FontBench.h ExampleIndexOptions.h
  dictbuild_multi.h dictbuild_items.h)

function(vardelin_command_line_sources_at level dir)
  list(JOIN VARDELIN_CLI11_HEADERS "|" headers)
  string(REPLACE "." "\\." headers "${headers}")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(test ${target} VARDELIN_TEST_PROGRAM)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(test OR (level STREQUAL "-O1" AND source_dir MATCHES "/bench$"))
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
      if(NOT path MATCHES "\\.cpp$" OR NOT EXISTS ${path})
        continue()
      endif()
      file(STRINGS ${path} uses REGEX "^#include [<\"]([^>\"]*/)?(${headers})[>\"]" LIMIT_COUNT 1)
      if(uses)
        set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
          $<$<NOT:$<CONFIG:Debug>>:${level}>)
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    vardelin_command_line_sources_at(${level} ${subdir})
  endforeach()
endfunction()

if(VARDELIN_SANITIZE OR VARDELIN_TSAN)
  vardelin_command_line_sources_at(-O0 ${CMAKE_SOURCE_DIR})
else()
  vardelin_command_line_sources_at(-O1 ${CMAKE_SOURCE_DIR})
endif()
