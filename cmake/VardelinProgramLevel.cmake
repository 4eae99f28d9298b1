# The programs' own sources (their main files and the option files beside them; the libraries
# they call keep the build's level and its checks) compile at a cheap level of their own: -O0 in
# the sanitizer builds and -O1 in the release build. They read a command line and call the
# libraries; at the sanitizer builds' -O1 they took two fifths more compile time. The benchmarks
# keep the release build's level, since their own loops are timed. A program counts when one of
# its sources reads a command line (includes one of VARDELIN_PROGRAM_HEADERS); the level is the
# target's, so its sources stay in their unity batches. Test programs are compiled at a cheap
# level already (VardelinTest.cmake) and are left alone.
set(VARDELIN_PROGRAM_HEADERS cli/Cli.h cli/Options.h)

function(vardelin_programs_at level dir)
  list(JOIN VARDELIN_PROGRAM_HEADERS "|" headers)
  string(REPLACE "." "\\." headers "${headers}")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(test ${target} VARDELIN_TEST_PROGRAM)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(NOT type STREQUAL "EXECUTABLE" OR test OR
       (level STREQUAL "-O1" AND source_dir MATCHES "/bench$"))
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
        target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${level}>)
        break()
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    vardelin_programs_at(${level} ${subdir})
  endforeach()
endfunction()

if(VARDELIN_SANITIZE OR VARDELIN_TSAN)
  vardelin_programs_at(-O0 ${CMAKE_SOURCE_DIR})
else()
  vardelin_programs_at(-O1 ${CMAKE_SOURCE_DIR})
endif()
