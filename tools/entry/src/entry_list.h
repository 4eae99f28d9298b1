// The `list` subcommand of vardelin-entry: a search as the list pane starts
// it, and the lines the result-list model builds for it.
#pragma once

#include "platform/types.h"

#include <string>

/// The program's name, which begins its messages.
inline constexpr const char* kEntryName = "vardelin-entry";

class CCanvas;
class CKTProject;

struct TListOptions {
    unsigned dict = 0;
    std::string input;
    int page = 10;
    std::string png;
};

/// Writes the canvas as an 8-bit RGB PNG; false (with the reason on standard error) when
/// the file cannot be written.
bool WritePng(const std::string& path, CCanvas& canvas);

/// A line of codes as UTF-8, control and private codes as \uXXXX (entry_main.cpp).
std::string LineText(const WORD* codes);

/// UTF-16 units of UTF-8 text, as an input box holds what was typed (a malformed byte
/// stands for itself; entry_main.cpp).
std::u16string Utf16Of(const std::string& s);

/// Searches the input in the dictionary and prints the list lines, one
/// "INDEX<TAB>X:TEXT..." a line (a drawn column at pixel X each), then
/// "best<TAB>ROW"; with a PNG path also draws the page on a canvas into it.
/// 0 done, 1 no result or a file that cannot be written.
int ListCommand(CKTProject* project, const TListOptions& o);

/// The entry a search for the headword finds in the dictionary, as the list pane shows it
/// (the first line headed by the word, else its best line); false, with a message, when the search
/// finds nothing.
bool EntryOfHeadword(CKTProject* project, unsigned dict, const std::string& headword,
                     unsigned long* entry);
