// Control codes inside decoded entry text (CtrlCode), their pair tables,
// and the small code tests and in-place text filters that run on each decoded
// line before it is laid out. CKTCtrlCodeText holds them in one place; the
// entry layout (CKTCommText) forwards its operations of the same names here.
//
// Display text (the unit's own dictionaries) carries control codes
// 0xFF00-0xFFFF; Unicode text (user dictionaries) carries them as
// 0xE000-0xE0FF with the same low byte (there is no Unicode form of the URL
// codes). A reference address follows a jump or exhead end code: optionally
// the dictionary flag 0xFF58 and 4 hex digits, then entry number and line
// offset as hex digits (the address length of the data file).
//
// Every fixed skip (an address, the 4 digits of a dictionary flag) stops at
// the text's terminating 0, so a line cut short never moves the filters past
// its end.
#pragma once

#include "platform/types.h"

class CKTTagRuleSet;

/// Control codes, display form (the Unicode form is 0xE000 + the low byte where one exists).
enum CtrlCode : WORD {
    CC_STYLE_FIRST = 0xFF00, // 0xFF00-0xFF19: style pairs (even begins, odd ends)
    CC_STYLE_LAST = 0xFF19,
    CC_URL_BGN = 0xFF20, // followed by 8 hex-digit codes (the URL number), then the label
    CC_URL_END = 0xFF21,
    CC_STYLE2_BGN = 0xFF40,
    CC_STYLE2_END = 0xFF41,
    CC_FONT_SWITCH = 0xFF49, // 0xFF49, 0xFF4A-0xFF4F: font switches of the style word
    CC_UIFONT_BGN = 0xFF4E,
    CC_UIFONT_END = 0xFF4F,
    CC_MATE_BGN = 0xFF50,
    CC_MATE_END = 0xFF51,
    CC_PHONETIC_BGN = 0xFF52,
    CC_PHONETIC_END = 0xFF53,
    CC_JUMP_BGN = 0xFF54,
    CC_JUMP_END = 0xFF55,   // followed by the jump address
    CC_EXHEAD_BGN = 0xFF56, // followed by one kind code
    CC_EXHEAD_END = 0xFF57, // followed by the address
    CC_DICT_FLAG = 0xFF58,  // followed by 4 hex digits: the target dictionary ID
    CC_MJUMP_BGN = 0xFF59,
    CC_MJUMP_END = 0xFF5A,
    CC_PHRASE = 0xFF5B,
    CC_MATE2_BGN = 0xFF5C,
    CC_MATE2_END = 0xFF5D,
    CC_PIC_BGN = 0xFF5E,
    CC_PIC_END = 0xFF5F,
    CC_EXPAND_BGN = 0xFF60,
    CC_EXPAND_END = 0xFF61,
    CC_SOUND_BGN = 0xFF62, // followed by 8 codes (the sound number)
    CC_SOUND_END = 0xFF63,
    CC_EXAMKEY_BGN = 0xFF64,
    CC_EXAMKEY_END = 0xFF65,
    CC_COLOR_BGN = 0xFF66, // followed by the colour mark's codes
    CC_COLOR_END = 0xFF67,
};

/// The Unicode form of a control code that has one.
constexpr WORD KTUnicodeCtrlCode(WORD code) {
    return static_cast<WORD>(0xE000 | (code & 0xFF));
}

/// Value of an ASCII hexadecimal digit ('0'-'9', 'A'-'F', 'a'-'f'); -1 for any other code.
constexpr int KTAsciiHexValue(WORD code) {
    return code >= '0' && code <= '9'   ? code - '0'
           : code >= 'A' && code <= 'F' ? code - 'A' + 10
           : code >= 'a' && code <= 'f' ? code - 'a' + 10
                                        : -1;
}

/// Codes of the hidden address behind the reference end code at p (the end code itself not
/// counted): a multi-jump list through its end code, which carries its own addresses, or an
/// optional dictionary flag with its 4 digits and then `digits` address digits. Unicode text
/// takes either form of the codes. Never runs past the text's 0.
int KTAddressLength(const WORD* p, int digits, int unicode);

/// One {begin, end} pair of control codes; lists end with a 0 begin code.
struct tagFilterPair {
    WORD wBgn;
    WORD wEnd;
};

/// Pair tables, each ended by {0, 0}: display codes (24 pairs), Unicode codes (25 pairs), and
/// the layout's mated codes (16 pairs).
extern const tagFilterPair g_DispCtrlPairs[25];
extern const tagFilterPair g_UCCtrlPairs[26];
extern const tagFilterPair g_MatedCtrlPairs[17];

/// Depth of the stack of open control codes.
inline constexpr int KT_CHAR_STACK_DEPTH = 20;

class CKTCtrlCodeText {
public:
    /// The address length of the data file's references (entry-number plus line-offset
    /// digits, CKTDecodeDict::GetEntryNo_LineOffsetWidth) and whether its text is Unicode.
    void SetTextFile(WORD addressLength, int unicode) {
        m_wAddrLen = addressLength;
        m_bUnicode = unicode ? 1 : 0;
    }
    WORD AddressLength() const { return m_wAddrLen; }
    int IsUnicode() const { return m_bUnicode; }

    // ---- Code tests --------------------------------------------------------------------
    /// Code 1 (space) or a control code (0xFF00 and up).
    static int IsEmptyCode(WORD code);
    /// 0x0020, 0x3000 or a Unicode control code (0xE000-0xE0FF).
    static int IsUC_EmptyCode(WORD code);
    /// 0xE055, 0xE057 or 0xE05A.
    static int IsUC_RefEndCode(WORD code);
    /// The end code of one of the layout's 16 mated pairs.
    static int IsMatedCtrlCodeEnd(WORD code);
    /// The begin (end) code of a pair of a 0-ended list.
    static int IsFilterCharBgn(WORD code, const tagFilterPair* pairs);
    static int IsFilterCharEnd(WORD code, const tagFilterPair* pairs);
    /// Hex digit value of a display code (148-163: 0-15, 184-189: 10-15), else 0.
    static int ConvDispCodeToNum(WORD code);
    /// As ConvDispCodeToNum; with unicode, ASCII hex digits, else 0.
    static int ConvDispCodeToNumBoth(WORD code, int unicode);
    /// 1 when every code after the first is empty (IsEmptyCode / IsUC_EmptyCode).
    static int NoPostChar(const WORD* text);
    static int UCNoPostChar(const WORD* text);
    /// The text kinds that have no quick view (1074).
    static WORD GetNotSupporQuickViewType() { return 1074; }

    // ---- Line tests through the rule object ----------------------------------------------
    /// BMP_LN, TITLE_LN, JBMP_LN, FILL_LN or TBL_LN.
    static int IsQuickViewIgnoreLine(CKTTagRuleSet* rule, WORD tag);
    /// As IsQuickViewIgnoreLine, or a user dictionary's block-end bit 0x40000000.
    static int IsUserQuickViewIgnoreLine(CKTTagRuleSet* rule, WORD tag);
    static int IsAllIgnoreLine(CKTTagRuleSet* rule, WORD tag);
    static int IsAllCantFilterLine(CKTTagRuleSet* rule, WORD tag);

    // ---- Text filters (in place, zero-ended text) -------------------------------------------
    /// Removes every example-key code (0xFF64/0xFF65; Unicode 0xE064/0xE065).
    static void FilterExamKey(WORD* text);
    static void UC_FilterExamKey(WORD* text);
    /// Removes each expand bracket with its content, from the latest begin code before each
    /// end code; scanning goes on from where the bracket began.
    void RemoveParentheses(WORD* text) const;
    /// Removes each exhead reference: begin code through end code, its address and, in display
    /// text, one more code above 0x3000.
    void RemoveLittleBook(WORD* text) const;
    /// Removes every `expandCode` directly followed by an expand begin code.
    static void XMPRemoveNotDispCodeByExpand(WORD* text, WORD expandCode);
    /// Display text: a jump to a menu dictionary (flag digits v with v AND 0x300 = 0x300) is
    /// replaced by its bare label; other jumps stay. Unicode text is left as it is.
    void DataCheckJumpStr(WORD* text) const;

    // ---- The quick-view filter of one line -------------------------------------------------
    /// Filters a decoded line (the prefix string followed by the line) before it is laid out:
    /// 1 keeps the line, 0 drops it. `fullMode` is the text's IsQuickViewFullMode();
    /// `noDispInExhead` the dictionary's GetNoDispCodeInExheadInFull() (null for none).
    int QuickViewFilterData(WORD* text, WORD tag, DWORD entry, WORD line, CKTTagRuleSet* rule,
                            int fullMode, const WCHAR* noDispInExhead);
    /// 1 when an empty CHG_LN line (not a quick-view ignore line) is followed, past ND_LN
    /// lines, by a laid-out line that is not CHG_LN; 0 otherwise (also at the entry's end).
    int IsTrueNullChangeLine(WORD tag, const WORD* text, DWORD entry, WORD line,
                             CKTTagRuleSet* rule) const;

    // ---- Stack of open control codes ---------------------------------------------------------
    void InitCharStack();
    /// Pushes a code; the new depth, -1 when 20 codes are open.
    int PushCharStack(WORD code);
    /// Removes the open code that `endCode` closes (code + 1 == endCode), searched from the top
    /// down, or else the top; the new depth, -1 when empty.
    int PopCharStack(WORD endCode);
    int GetCharStackDeep() const { return m_wCharStackDeep; }
    const WORD* CharStack() const { return m_CharStack; }

private:
    WORD m_wAddrLen = 0;
    BYTE m_bUnicode = 0;
    WORD m_CharStack[KT_CHAR_STACK_DEPTH] = {};
    WORD m_wCharStackDeep = 0;
};
