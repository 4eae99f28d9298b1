// TKTCardInfo: the description of one card (a set of resource files: the
// unit's own contents, an SD card, or the user's dictionaries), filled by the
// configuration reader from section CARDINFO and copied into every CKTCard.
// A plain record with value semantics: copying copies the strings and takes
// the library pointer as it is (the record never owns the library object).
#pragma once

#include <string>

#include "platform/types.h"

class CKTDllFile;

/// Number of resource files a card describes.
inline constexpr int KT_CARD_FILE_COUNT = 15;

/// Keys of one resource file in section CARDINFO and its default file name.
struct TKTCardFileKeys {
    const WCHAR* mapNoKey;
    const WCHAR* fileNameKey;
    const WCHAR* defaultFileName;
};

/// The 15 resource files of a card in member order.
inline constexpr TKTCardFileKeys g_KTCardFileKeys[KT_CARD_FILE_COUNT] = {
    {u"MultiIdxMapNo", u"MultiIdxFileName", u"MultiIdx.bin"},
    {u"HypnPickMapNo", u"HypnPickFileName", u"HypnPick.bin"},
    {u"S3StdFntMapNo", u"S3StdFntFileName", u"S3StdFnt.bin"},
    {u"S3UiFntMapNo", u"S3UiFntFileName", u"S3UIFnt.bin"},
    {u"S3PrjFntMapNo", u"S3PrjFntFileName", u"S3PrjFnt.bin"},
    {u"S3StdMbfMapNo", u"S3StdMbfFileName", u"MI/mfont.mbf"},
    {u"UcFontMapNo", u"UcFontFileName", u"UCFont.bin"},
    {u"UcSpFontMapNo", u"UcSpFontFileName", u"UCSPFont.bin"},
    {u"UcGBFontMapNo", u"UcGBFontFileName", u"UCGBFont.bin"},
    {u"UcKoFontMapNo", u"UcKoFontFileName", u"ucKoFont.bin"},
    {u"SysIconMapNo", u"SysIconFileName", u"SysIcon.bin"},
    {u"SysFontMapNo", u"SysFontFileName", u"SysFont.bin"},
    {u"SysSpFntMapNo", u"SysSpFntFileName", u"SysSpFnt.bin"},
    {u"SysBmpMapNo", u"SysBmpFileName", u"SysBmp.bin"},
    {u"CprtMapNo", u"CprtFileName", u"CPRT.bin"},
};

/// Index of each resource file in the description's arrays.
enum EKTCardFile : int {
    KT_CARD_MULTIIDX = 0, KT_CARD_HYPNPICK, KT_CARD_S3STDFNT, KT_CARD_S3UIFNT, KT_CARD_S3PRJFNT,
    KT_CARD_S3STDMBF, KT_CARD_UCFONT, KT_CARD_UCSPFONT, KT_CARD_UCGBFONT, KT_CARD_UCKOFONT,
    KT_CARD_SYSICON, KT_CARD_SYSFONT, KT_CARD_SYSSPFNT, KT_CARD_SYSBMP, KT_CARD_CPRT
};

struct TKTCardInfo {
    WORD m_MapNo[KT_CARD_FILE_COUNT];            // file number of each resource file
    std::u16string m_FileName[KT_CARD_FILE_COUNT]; // unit path of each resource file
    WORD m_CardNo = 0;                 // 0xFFFF makes the card unusable
    WORD m_UserDictIcon = 0xE0BE;      // icon of the card's user dictionaries
    WORD m_NextUserDictID = 0x3000;    // handed out by CKTCard::GetUserDictID
    BYTE m_CardVersion = 1;            // 1 QVGA (S2 cards), 2 VGA (S3 cards), 255 unknown keyword
    BYTE m_CardType = 0;               // 1 unit, 2 SD card, 3 user card
    WORD m_ReadFromAllCards = 0;       // key DataMark
    WORD m_SDSpellCheckBlocks = 0;     // key SDCardMuliSpellCheckBlockAmout
    std::u16string m_DataPath;         // folder of the card's files, relative to the configuration folder
    std::u16string m_CardName;
    CKTDllFile* m_pDllFile = nullptr;  // the card's own library; not owned by the record
    DWORD m_Reserved[10] = {};

    /// A description with every default.
    TKTCardInfo() {
        for (WORD& no : m_MapNo) no = 0xFFFF;
    }
    TKTCardInfo(const TKTCardInfo&) = default;
    TKTCardInfo& operator=(const TKTCardInfo&) = default;
    ~TKTCardInfo() = default;
};
