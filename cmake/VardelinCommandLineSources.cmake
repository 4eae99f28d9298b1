# In the sanitizer builds, the sources that read a command line with CLI11 are compiled at -O0.
# CLI11 is header only, and its parser, instrumented at the build's -O1, took about twenty
# seconds of CPU time in each of them (two thirds of that at -O0); their own code reads the
# options and calls the libraries, which keep the build's level and its checks. A source counts
# when it includes CLI11 or one of the project's headers that do (CLI11_HEADERS below). Test
# programs are compiled at -O0 there already (VardelinTest.cmake) and are left alone.
set(VARDELIN_CLI11_HEADERS CLI/CLI.hpp cli/Cli.h FontBench.h ExampleIndexOptions.h
  dictbuild_multi.h dictbuild_items.h)

function(vardelin_command_line_sources_at_o0 dir)
  list(JOIN VARDELIN_CLI11_HEADERS "|" headers)
  string(REPLACE "." "\\." headers "${headers}")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(unity ${target} UNITY_BUILD)
    if(unity)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
      if(NOT path MATCHES "\\.cpp$" OR NOT EXISTS ${path})
        continue()
      endif()
      file(STRINGS ${path} uses REGEX "^#include [<\"]([^>\"]*/)?(${headers})[>\"]" LIMIT_COUNT 1)
      if(uses)
        set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -O0)
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    vardelin_command_line_sources_at_o0(${subdir})
  endforeach()
endfunction()

if(VARDELIN_SANITIZE OR VARDELIN_TSAN)
  vardelin_command_line_sources_at_o0(${CMAKE_SOURCE_DIR})
endif()
