# vardelin_add_test(NAME name SOURCES ... LIBS ... [LABELS unit|e2e|slow] [COST seconds]
#                   [DEMO_UNIT])
# One GoogleTest executable per module suite; every test case is registered
# with CTest under the given label (default "unit"). A program whose tests read the demo unit
# names DEMO_UNIT: its tests then need the CTest fixture vardelin_demo_unit, whose set-up test
# (demo_unit, label slow) runs scripts/demo-unit once before them, and they find the image
# through VARDELIN_DEMO_DIR instead of each running the script again (which costs more CPU
# than many of the cases themselves; run outside CTest, a test runs it). Each executable joins
# the custom target of each of its labels (`vardelin_unit`, `vardelin_e2e`,
# `vardelin_slow`), so that a build that runs only some labels builds only
# what they need: `scripts/test` with VARDELIN_TEST_LABELS (CI's sanitizer
# build builds `vardelin_unit`, its ThreadSanitizer build `vardelin_e2e`).
# A test registered with add_test instead joins its label's target by hand
# (add_dependencies(vardelin_e2e PROGRAM ...)).
foreach(label unit e2e slow)
  add_custom_target(vardelin_${label})
endforeach()

# CTest runs each test case of a program in a process of its own, so that a case can be run,
# timed and reported by its name. The sanitizer build runs each test program once, all its
# cases in one process: there, starting and ending a process (the sanitizers' own set-up and
# the leak check at exit) cost more than most cases, and a leak is still reported, by the
# program in which it happened.
option(VARDELIN_TEST_PER_PROGRAM "Register each test program with CTest as one test" OFF)

# Test programs are compiled at -O1 in the release build: their code drives and checks, and
# optimising it harder took about half of the build's compile time. In the sanitizer builds
# their code is compiled at -O0, which the sanitizers check as well, in half the time of -O1;
# the code under test keeps the build's own level.
if(VARDELIN_SANITIZE OR VARDELIN_TSAN)
  set(VARDELIN_TEST_OPTIMISE $<$<NOT:$<CONFIG:Debug>>:-O0>)
else()
  set(VARDELIN_TEST_OPTIMISE $<$<NOT:$<CONFIG:Debug>>:-O1>)
endif()

# The files of a test program are compiled together, as one source (a unity build): most of a
# test file's compile time went to reading GoogleTest and the project's headers again. A file
# whose own names (in its unnamed namespace) clash with another file's of the same program is
# compiled apart: vardelin_test_apart(file ...), in the folder that adds the program.
function(vardelin_test_apart)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

function(vardelin_add_test)
  cmake_parse_arguments(T "DEMO_UNIT" "NAME;COST" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_compile_options(${T_NAME} PRIVATE ${VARDELIN_TEST_OPTIMISE})
  set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0
    VARDELIN_TEST_PROGRAM ON)
  # The unity source includes each test file, so g++ takes the files for headers and warns
  # about every fixture in a file's unnamed namespace (-Wsubobject-linkage: a header's type
  # of internal linkage seen by several translation units). The files are one translation
  # unit here, so the warning has nothing to guard (a file compiled apart is its own main
  # file, where g++ never gives it).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${T_NAME} PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # COST (seconds) lets ctest start a long program's tests first when it has no timings of
  # its own yet (a fresh build), so they do not run alone at the end of a parallel run.
  set(properties)
  if(T_COST)
    set(properties COST ${T_COST})
  endif()
  if(T_DEMO_UNIT)
    list(APPEND properties FIXTURES_REQUIRED vardelin_demo_unit
      ENVIRONMENT VARDELIN_DEMO_DIR=${CMAKE_BINARY_DIR}/demo-unit)
  endif()
  if(VARDELIN_TEST_PER_PROGRAM)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" ${properties})
  else()
    gtest_discover_tests(${T_NAME} PROPERTIES LABELS "${T_LABELS}" ${properties} DISCOVERY_TIMEOUT 60)
  endif()
  foreach(label ${T_LABELS})
    add_dependencies(vardelin_${label} ${T_NAME})
  endforeach()
endfunction()

# vardelin_add_fuzz(NAME name SOURCES ... [INSTRUMENTED lib ...] [LIBS ...] [INCLUDES ...]
#                   CORPUS dir [FLAT_AFTER seconds])
# A libFuzzer target for a reader of outside data, built in the sanitizer build when it is
# compiled with clang (the `sanitize` preset; the `fuzz` build and test presets build and run
# only these targets in that tree). The reader's code must carry coverage for libFuzzer to steer
# by: each library of the project named in INSTRUMENTED is compiled with
# -fsanitize=fuzzer-no-link on top of the build's AddressSanitizer and UBSan, and linked; the
# build's other programs and tests link the same library (the sanitizer runtime answers its
# coverage calls), so the engine is compiled once for the unit tests and the fuzz targets
# alike. Other sources of the reader go into SOURCES. Every target joins the custom target
# `vardelin_fuzz` (what CI builds) and is registered as the test "name_smoke" (label slow),
# which runs it for VARDELIN_FUZZ_SECONDS (default 10: every seed runs in the first second, and
# the rest mutates them) on a scratch copy of its seed corpus, with TMPDIR inside that scratch
# folder, and removes it all afterwards (cmake/fuzz-smoke.sh). A target whose coverage stops
# growing sooner on its seed corpus names that time in FLAT_AFTER (measured: its edge count no
# longer grew after it in 60-second runs) and runs that long when it is shorter. CI runs as many
# smoke tests at once as there are cores.
set(VARDELIN_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz smoke test runs")
function(vardelin_add_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS;FLAT_AFTER" "SOURCES;LIBS;INCLUDES;INSTRUMENTED" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT VARDELIN_SANITIZE)
    return()
  endif()
  if(NOT F_CORPUS OR NOT IS_DIRECTORY ${F_CORPUS})
    message(FATAL_ERROR "vardelin_add_fuzz(${F_NAME}): CORPUS must name the seed corpus folder in the repository")
  endif()
  if(NOT TARGET vardelin_fuzz)
    add_custom_target(vardelin_fuzz)
  endif()
  set_property(GLOBAL APPEND PROPERTY VARDELIN_FUZZ_INSTRUMENTED ${F_INSTRUMENTED})
  list(APPEND F_LIBS ${F_INSTRUMENTED})
  add_executable(${F_NAME} ${F_SOURCES})
  target_include_directories(${F_NAME} PRIVATE ${F_INCLUDES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} Threads::Threads)
  add_dependencies(vardelin_fuzz ${F_NAME})
  set(seconds ${VARDELIN_FUZZ_SECONDS})
  if(F_FLAT_AFTER AND F_FLAT_AFTER LESS seconds)
    set(seconds ${F_FLAT_AFTER})
  endif()
  add_test(NAME ${F_NAME}_smoke
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/fuzz-smoke.sh $<TARGET_FILE:${F_NAME}> ${F_CORPUS} ${seconds})
  set_tests_properties(${F_NAME}_smoke PROPERTIES LABELS slow TIMEOUT 600)
endfunction()

# A library may be declared after the fuzz target that names it (the tools come after the
# engine), so the coverage option is added once every module has joined the build (this file
# is included by the top folder); CMake keeps one copy of an option added twice.
function(vardelin_instrument_for_fuzzing)
  get_property(instrumented GLOBAL PROPERTY VARDELIN_FUZZ_INSTRUMENTED)
  foreach(lib ${instrumented})
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
endfunction()
cmake_language(DEFER CALL vardelin_instrument_for_fuzzing)
