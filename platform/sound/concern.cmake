# Sound: wave-out on SDL2 audio, a WAV file or memory.
find_package(SDL2 REQUIRED)
target_link_libraries(platform PRIVATE SDL2::SDL2)

vardelin_add_test(NAME platform_sound_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/waveout_test.cpp
  LIBS platform)
