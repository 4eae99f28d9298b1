# vardelin_add_test(NAME name SOURCES ... LIBS ... [LABELS unit|e2e|slow])
# One GoogleTest executable per module suite; every test case is registered
# with CTest under the given label (default "unit"). Executables of e2e tests
# join the custom target `vardelin_e2e`, so that a build that runs only the
# e2e label (CI's ThreadSanitizer run) builds only what it needs.
add_custom_target(vardelin_e2e)
function(vardelin_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${T_NAME} PROPERTIES LABELS "${T_LABELS}" DISCOVERY_TIMEOUT 60)
  if("e2e" IN_LIST T_LABELS)
    add_dependencies(vardelin_e2e ${T_NAME})
  endif()
endfunction()

# vardelin_add_fuzz(NAME name SOURCES ... [LIBS ...] [INCLUDES ...] CORPUS dir)
# A libFuzzer target for a reader of outside data, built only with clang (the
# `fuzz` preset; -fsanitize=fuzzer,address,undefined; put the reader's own
# sources in SOURCES so that they are instrumented). Every target joins the
# custom target `vardelin_fuzz` (what CI builds) and is registered as the test
# "name_smoke" (label slow), which runs it for VARDELIN_FUZZ_SECONDS (default
# 45) on a scratch copy of its seed corpus, with TMPDIR inside that scratch
# folder, and removes it all afterwards (cmake/fuzz-smoke.sh). CI runs the
# smoke tests two at a time.
set(VARDELIN_FUZZ_SECONDS 45 CACHE STRING "Seconds each fuzz smoke test runs")
function(vardelin_add_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  if(NOT F_CORPUS OR NOT IS_DIRECTORY ${F_CORPUS})
    message(FATAL_ERROR "vardelin_add_fuzz(${F_NAME}): CORPUS must name the seed corpus folder in the repository")
  endif()
  if(NOT TARGET vardelin_fuzz)
    add_custom_target(vardelin_fuzz)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_include_directories(${F_NAME} PRIVATE ${F_INCLUDES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} Threads::Threads)
  add_dependencies(vardelin_fuzz ${F_NAME})
  add_test(NAME ${F_NAME}_smoke
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/fuzz-smoke.sh $<TARGET_FILE:${F_NAME}> ${F_CORPUS} ${VARDELIN_FUZZ_SECONDS})
  set_tests_properties(${F_NAME}_smoke PROPERTIES LABELS slow TIMEOUT 600)
endfunction()
