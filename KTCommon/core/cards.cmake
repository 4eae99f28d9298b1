# Tests of cards, dictionaries, user dictionaries, history and word collection
# (core/tests/cards, a folder of their own so that no other glob takes them).
# Included at the end of KTCommon/CMakeLists.txt.
file(GLOB KTCARDS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tests/cards/*_test.cpp)
list(FILTER KTCARDS_TESTS EXCLUDE REGEX "_e2e_test\\.cpp$")
vardelin_test_apart(${CMAKE_CURRENT_LIST_DIR}/tests/cards/HistMemo_test.cpp)
vardelin_add_test(NAME KTCards_tests SOURCES ${KTCARDS_TESTS} LIBS KTCommon)
target_include_directories(KTCards_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/cards)

# Against the unit emulator and the real transport, on images laid out by vardelin-mkunit's library.
if(TARGET unitemu AND TARGET UsbTether AND EXISTS ${PROJECT_SOURCE_DIR}/tools/mkunit/tool.cmake)
  vardelin_add_test(NAME KTCards_e2e_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cards/Cards_e2e_test.cpp
    LIBS KTCommon unitemu toolsmkunit LABELS e2e)
  target_include_directories(KTCards_e2e_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/cards
    ${CMAKE_CURRENT_LIST_DIR}/../tests/e2e)
  target_compile_definitions(KTCards_e2e_tests PRIVATE VARDELIN_MKUNIT="$<TARGET_FILE:vardelin-mkunit>"
    VARDELIN_UNIT_PROGRAM="$<TARGET_FILE:vardelin-unit>")
  add_dependencies(KTCards_e2e_tests UsbTether vardelin-mkunit vardelin-unit)
endif()

# libFuzzer target of the history, word-collection and user-dictionary list readers (clang only).
#   ./KTCards_fuzz -max_total_time=180 CORPUS_DIR KTCommon/core/fuzz/cards-corpus
vardelin_add_fuzz(NAME KTCards_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/cards_fuzz.cpp
  INSTRUMENTED KTCommon
  INCLUDES ${CMAKE_CURRENT_LIST_DIR}/src ${CMAKE_CURRENT_LIST_DIR}/tests/cards
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/cards-corpus)
