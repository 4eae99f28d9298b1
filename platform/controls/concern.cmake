# Tests of the standard controls (buttons, edits, list and combo boxes,
# statics, scroll bars, status bar, rebar, tool tips, progress bar), the
# headless screenshot of a window of every control against the reviewed PNG
# in controls/tests/golden, and the end-to-end run on the sdl back-end.
file(GLOB PLATFORM_CONTROLS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/controls/tests/*_test.cpp)
vardelin_add_test(NAME platform_controls_tests SOURCES ${PLATFORM_CONTROLS_TESTS} LIBS platform)
target_link_libraries(platform_controls_tests PRIVATE PkgConfig::VARDELIN_GFX)
target_compile_definitions(platform_controls_tests PRIVATE
  VARDELIN_CONTROLS_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/controls/tests/golden")

add_executable(platform_controls_sdl_e2e ${CMAKE_CURRENT_SOURCE_DIR}/controls/tests/controls_sdl_e2e.cpp)
target_link_libraries(platform_controls_sdl_e2e PRIVATE platform SDL2::SDL2 GTest::gtest GTest::gtest_main Threads::Threads)
add_test(NAME platform_controls_sdl_e2e
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/backend/tests/run-under-xvfb.sh $<TARGET_FILE:platform_controls_sdl_e2e>)
set_tests_properties(platform_controls_sdl_e2e PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120)
add_dependencies(vardelin_e2e platform_controls_sdl_e2e)
