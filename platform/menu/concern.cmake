# Tests of menus: pop-up menus, the menu bar, update handlers, owner-drawn items.
file(GLOB PLATFORM_MENU_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/menu/tests/*_test.cpp)
if(PLATFORM_MENU_TESTS)
  vardelin_add_test(NAME platform_menu_tests SOURCES ${PLATFORM_MENU_TESTS} LIBS platform)
endif()
