# Back-ends of the window system (headless and SDL2), the outside libraries
# of the window, graphics and clipboard concerns, and their tests.
find_package(SDL2 REQUIRED)
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VARDELIN_GFX REQUIRED IMPORTED_TARGET freetype2 fontconfig libpng)
target_link_libraries(platform PRIVATE SDL2::SDL2 X11::X11 PkgConfig::VARDELIN_GFX)
