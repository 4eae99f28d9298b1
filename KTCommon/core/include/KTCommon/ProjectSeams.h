// Declared interfaces of the objects the engine root hands out or calls
// for its searches, text windows and input analysis, which later work builds:
// the search singletons and the jump history's own searches, the list model's
// binding to a search, the per-window layout objects, and the glyph server's
// code queries used to turn typed text into a search key.
//
// The headword search answers with CKTNormalSearch, the mark-up rule objects
// with CKTTagRule and CKTUCTagRule, and the text objects with the entry
// layout's CKTCommText (both KTCommon/text). Until the work that builds
// another collaborator completes its function here (and removes its stand-in
// body from ProjectSeams.cpp), each answers "none": null
// objects, nothing done. The code-type and replacement queries ask the glyph
// server about the unit's code-type file (file ID 4118); when the unit lacks that
// file or the glyph server cannot answer from it (no code-attribute table) they
// answer from fixed Unicode ranges (letters, kana, CJK ideographs, full-width
// forms), enough to classify Latin and kana input. The Shift-JIS and display-code
// conversions come from the Unicode fonts' tables of that file; without the file,
// or for a unit its tables lack, from fixed ranges (kana, space, '*', '?';
// a display code equal to the unit).
#pragma once

#include "platform/types.h"

class CKTProject;
class CKTSearch;
class CKTText;
class CKTTagRuleSet;
class CKTSplitWord;
class CKTListString;
class CKTListViewDataMng;
class CKTTextViewDataMng;

// Search singletons (one process-wide object per class) and new objects.
/// The headword search singleton; null when none.
CKTSearch* KTDefaultNormalSearch(CKTProject* project);
/// The multi-dictionary headword search singleton; null when none.
CKTSearch* KTDefaultMultiSearch(CKTProject* project);
/// The example (and phrase) search singleton; null when none.
CKTSearch* KTDefaultAndSearch(CKTProject* project);
/// The multi-dictionary example search singleton; null when none.
CKTSearch* KTDefaultMultiExamSearch(CKTProject* project);
/// The spelling-check search singleton; null when none.
CKTSearch* KTDefaultSpellChkSearch(CKTProject* project);
/// A new headword search owned by the caller; null when none can be made.
CKTSearch* KTNewNormalSearch(CKTProject* project);
/// A new multi-dictionary headword search owned by the caller; null when none can be made.
CKTSearch* KTNewMultiSearch(CKTProject* project);

// List model.
/// Binds the list model to the dictionary and the search whose records it lists.
void KTListDataMngInitObject(CKTListViewDataMng* model, WORD dictID, CKTSearch* search);

// Layout objects the engine root makes per text window and owns.
/// A new text-layout object; null when none.
CKTText* KTNewTextObject(CKTProject* project, WORD dictID);
/// A new mark-up rule object (of user custom dictionaries when userCustom); null when none.
CKTTagRuleSet* KTNewTagRuleObject(CKTProject* project, WORD dictID, int userCustom);
/// A new text-view model; null when none.
CKTTextViewDataMng* KTNewTextViewDataMngObject(CKTProject* project);
/// A new list-string object bound to the dictionary; null when none.
CKTListString* KTNewListStringObject(CKTProject* project, WORD dictID);
/// A new list model over the project; null when none.
CKTListViewDataMng* KTNewListViewDataMngObject(CKTProject* project);
/// Word splitters: 0 the shared one, 1 of user custom dictionaries (both process-wide),
/// 2 a new one owned by the caller (dictionaries 1024 and 0x8400); null when none.
CKTSplitWord* KTSplitWordObject(CKTProject* project, int kind);
/// Deletes through the objects' virtual destructors (null allowed).
void KTDeleteTextObject(CKTText* text);
void KTDeleteTextViewDataMng(CKTTextViewDataMng* model);
void KTDeleteListString(CKTListString* listString);
void KTDeleteListViewDataMng(CKTListViewDataMng* model);
void KTDeleteSplitWord(CKTSplitWord* splitter);
/// Forgets the splitters' character-type caches (the next unit may type codes otherwise).
void KTResetSplitWordCaches();

// Code queries of the glyph server (file ID 4118 is the code-type file).
/// The 8-byte attribute record of a UTF-16 unit; 0 when found, non-zero when it has none.
int KTGetCodeType(CKTProject* project, WCHAR code, BYTE out[8]);
/// The replacement string of a unit into out (room for `room` units, zero-ended);
/// its length, 0 when it has none.
int KTCode2RepStr(CKTProject* project, WCHAR code, WCHAR* out, int room);
/// Shift-JIS code of a unit (lead byte high); 0 when it has none.
WORD KTUnicode2ShiftJis(CKTProject* project, WCHAR code);
/// Display code of a unit.
WORD KTUnicode2CommonCode(CKTProject* project, WCHAR code);
