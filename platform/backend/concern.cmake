# Back-ends of the window system (headless and SDL2), the outside libraries
# of the window, graphics and clipboard concerns, and their tests.
find_package(SDL2 REQUIRED)
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VARDELIN_GFX REQUIRED IMPORTED_TARGET freetype2 fontconfig libpng)
if(NOT X11_Xfixes_FOUND)
  message(FATAL_ERROR "libXfixes is missing (scripts/setup installs libxfixes-dev)")
endif()
target_link_libraries(platform PRIVATE SDL2::SDL2 X11::X11 X11::Xfixes PkgConfig::VARDELIN_GFX)

# The end-to-end test of the sdl back-end runs on a private X server.
add_executable(platform_sdl_e2e ${CMAKE_CURRENT_SOURCE_DIR}/backend/tests/sdl_e2e.cpp)
target_link_libraries(platform_sdl_e2e PRIVATE platform SDL2::SDL2 X11::X11 GTest::gtest GTest::gtest_main Threads::Threads)
add_test(NAME platform_sdl_e2e
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/backend/tests/run-under-xvfb.sh $<TARGET_FILE:platform_sdl_e2e>)
set_tests_properties(platform_sdl_e2e PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 120)
add_dependencies(vardelin_e2e platform_sdl_e2e)
