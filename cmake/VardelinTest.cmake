# vardelin_add_test(NAME name SOURCES ... LIBS ... [LABELS unit|e2e|slow] [COST seconds])
# One GoogleTest executable per module suite; every test case is registered
# with CTest under the given label (default "unit"). Each executable joins the
# custom target of each of its labels (`vardelin_unit`, `vardelin_e2e`,
# `vardelin_slow`), so that a build that runs only some labels builds only
# what they need: `scripts/test` with VARDELIN_TEST_LABELS (CI's sanitizer
# build builds `vardelin_unit`, its ThreadSanitizer build `vardelin_e2e`).
# A test registered with add_test instead joins its label's target by hand
# (add_dependencies(vardelin_e2e PROGRAM ...)).
foreach(label unit e2e slow)
  add_custom_target(vardelin_${label})
endforeach()
function(vardelin_add_test)
  cmake_parse_arguments(T "" "NAME;COST" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  # Test programs are compiled at -O1 in the optimised builds: their code drives and
  # checks, and optimising it harder took about half of each build's compile time.
  target_compile_options(${T_NAME} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # COST (seconds) lets ctest start a long program's tests first when it has no timings of
  # its own yet (a fresh build), so they do not run alone at the end of a parallel run.
  set(cost)
  if(T_COST)
    set(cost COST ${T_COST})
  endif()
  gtest_discover_tests(${T_NAME} PROPERTIES LABELS "${T_LABELS}" ${cost} DISCOVERY_TIMEOUT 60)
  foreach(label ${T_LABELS})
    add_dependencies(vardelin_${label} ${T_NAME})
  endforeach()
endfunction()

# vardelin_add_fuzz(NAME name SOURCES ... [INSTRUMENTED lib ...] [LIBS ...] [INCLUDES ...]
#                   CORPUS dir [FLAT_AFTER seconds])
# A libFuzzer target for a reader of outside data, built only with clang (the
# `fuzz` preset; -fsanitize=fuzzer,address,undefined). The reader's code must be
# instrumented: a library of the project named in INSTRUMENTED is linked as its
# instrumented copy `lib_fuzz` (a static library of the same sources, include
# folders and definitions, compiled once with -fsanitize=fuzzer-no-link,address,
# undefined and shared by every target that names it; its own libraries that
# have such a copy are linked as copies too); other sources of the reader go
# into SOURCES. Every target joins the
# custom target `vardelin_fuzz` (what CI builds) and is registered as the test
# "name_smoke" (label slow), which runs it for VARDELIN_FUZZ_SECONDS (default
# 10: every seed runs in the first second, and the rest mutates them) on a
# scratch copy of its seed corpus, with TMPDIR inside that scratch
# folder, and removes it all afterwards (cmake/fuzz-smoke.sh). A target whose
# coverage stops growing sooner on its seed corpus names that time in FLAT_AFTER
# (measured: its edge count no longer grew after it in 60-second runs) and runs
# that long when it is shorter. CI runs as many smoke tests at once as there are
# cores.
set(VARDELIN_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz smoke test runs")
function(vardelin_add_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS;FLAT_AFTER" "SOURCES;LIBS;INCLUDES;INSTRUMENTED" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  if(NOT F_CORPUS OR NOT IS_DIRECTORY ${F_CORPUS})
    message(FATAL_ERROR "vardelin_add_fuzz(${F_NAME}): CORPUS must name the seed corpus folder in the repository")
  endif()
  if(NOT TARGET vardelin_fuzz)
    add_custom_target(vardelin_fuzz)
  endif()
  foreach(lib ${F_INSTRUMENTED})
    vardelin_instrumented_copy(${lib})
    list(APPEND F_LIBS ${lib}_fuzz)
  endforeach()
  add_executable(${F_NAME} ${F_SOURCES})
  target_include_directories(${F_NAME} PRIVATE ${F_INCLUDES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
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

# The instrumented copies are made once every module has joined the build (a deferred call at
# the end of the top folder), so that each copy takes its library's sources, include folders,
# definitions and libraries as they finally stand.
function(vardelin_instrumented_copy lib)
  get_property(copies GLOBAL PROPERTY VARDELIN_FUZZ_COPIES)
  if(NOT copies)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vardelin_make_instrumented_copies)
  endif()
  if(NOT lib IN_LIST copies)
    set_property(GLOBAL APPEND PROPERTY VARDELIN_FUZZ_COPIES ${lib})
  endif()
endfunction()

function(vardelin_make_instrumented_copies)
  get_property(copies GLOBAL PROPERTY VARDELIN_FUZZ_COPIES)
  foreach(lib ${copies})
    get_target_property(sources ${lib} SOURCES)
    get_target_property(dir ${lib} SOURCE_DIR)
    set(copy_sources)
    foreach(source ${sources})
      if(IS_ABSOLUTE "${source}" OR source MATCHES "^\\$<")
        list(APPEND copy_sources "${source}")
      else()
        list(APPEND copy_sources "${dir}/${source}")
      endif()
    endforeach()
    add_library(${lib}_fuzz STATIC ${copy_sources})
    target_include_directories(${lib}_fuzz
      PRIVATE $<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>
      INTERFACE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${lib}_fuzz
      PRIVATE $<TARGET_PROPERTY:${lib},COMPILE_DEFINITIONS>
      INTERFACE $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(${lib}_fuzz PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    foreach(kind LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${lib} ${kind})
      set(${kind})
      foreach(l ${libs})
        if(l IN_LIST copies)
          list(APPEND ${kind} ${l}_fuzz)
        elseif(l)
          list(APPEND ${kind} ${l})
        endif()
      endforeach()
    endforeach()
    target_link_libraries(${lib}_fuzz PRIVATE ${LINK_LIBRARIES} INTERFACE ${INTERFACE_LINK_LIBRARIES})
  endforeach()
endfunction()
