// The engine root's collaborators in one place: the headers of the objects
// the engine root builds, calls at construction, connect, load and disconnect,
// and hands out (cards and dictionaries, the card catalogue, the jump history,
// the history and word-collection files, the data-file directory, entry
// decoder and searches, the glyph servers, the pronunciation player), and the
// configuration steps of LoadDictionary, KTRunUnitConfiguration (ConfigHost.cpp).
#pragma once

#include "KTCommon/DataMng.h"      // CDataMng (search module)
#include "KTCommon/KTDecodeDict.h" // CKTDecodeDict (search module)
#include "KTCommon/KTSearch.h"     // CKTSearch and its records (search module)
#include "platform/types.h"

#include <deque>

class CKTProject;
struct TKTDictInfo; // dictionary description from the configuration
class CKTDictionary;
class CKTText;
class CKTTagRuleSet;
class CKTSplitWord;
class CKTListString;
class CKTListViewDataMng;
class CKTTextViewDataMng;
class CCanvas;
struct TKTPopParam;
struct TCustomDict; // the program's factory rows, ended by dictionary ID 0xFFFF
class CKeyTextW;    // {expected size, unit file name} item of the program
/// The program's verify-files table: expected sizes of unit files by name.
using VerifyFilesTable = std::deque<CKeyTextW*>;

// Cards, the card list and the dictionary list.
#include "KTCommon/Card.h"
#include "KTCommon/Dictionary.h"

/// The configuration steps of LoadDictionary: the unit's own card
/// (CKTConfig::LoadCard(1)), the user card (CreateUserCard(3)) and the user
/// dictionaries with history and word collection (LoadUserDictionary()), with
/// the reader joined to the card and dictionary lists (ConfigHost.cpp).
/// Returns -1 when the unit's own card could not be loaded (with why in fault, which file
/// and what is wrong with it, also written to the log), else the result of
/// LoadUserDictionary (1).
int KTRunUnitConfiguration(CKTProject* project, std::string& fault);

// Card catalogue file.
#include "KTCommon/AllCards.h"

// Jump history.
#include "KTCommon/KTHistory.h"

// History and word-collection files.
#include "KTCommon/HistMemo.h"

// Glyph server: CFontDisplay's interface is in KTCommon/display.
#include "KTCommon/FontDisplay.h"

// Fonts of Unicode dictionaries: CUCFontDisplay is in KTCommon/display.
#include "KTCommon/UCFontDisplay.h"

// Glyph server of S2 cards: KTCommon/display.
#include "KTCommon/S2FontDisplay.h"

// Pronunciation player: CKTMp3Player is built in KTCommon/Mp3Player.
#include "KTCommon/KTMp3Player.h"
