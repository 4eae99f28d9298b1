// The word splitter's parser, its objects and the two lexers.
//
// The parser is a table-driven LALR(1) automaton of this grammar (start
// symbol: unit list; terminals 0 end, 257 English, 258 number, 259 Japanese,
// 260 opening, 261 closing, 262 other, 263 never delivered):
//
//    1 EW   -> 257                 14 SUF  -> SP
//    2 EW   -> 257 258        span  15 SUF  -> SUF SP             span
//    3 NW   -> 258                 16 W    -> EW
//    4 NW   -> 258 257        span  17 W    -> NW
//    5 OP   -> 260                 18 W    -> 259
//    6 OP   -> OP 260         span  19 W    -> 262
//    7 PRE  -> OP                  20 U    -> W
//    8 CL   -> 261                 21 U    -> PRE W               span
//    9 CL   -> CL 261         span  22 U    -> W SUF               span
//   10 R    -> 263                 23 U    -> PRE W SUF           span
//   11 R    -> R 263          span  24 U    -> PRE SUF             span
//   12 SP   -> CL                  25 UL   -> U        (append the unit)
//   13 SP   -> R                   26 UL   -> UL U     (append the new unit)
//
// A rule's value is that of its first symbol; a span has the offset and type
// of the first symbol and reaches to the end of the last. The four
// shift/reduce conflicts (257 before 258, 258 before 257, 261 after a closing
// run, 263 after a 263 run) are resolved by shifting, as yacc does, so a word
// takes the number after it and a run of closing signs becomes one symbol.
// The tables below were derived once from this grammar by the canonical LR(1)
// construction with the item sets of equal cores merged (29 states); a state
// whose only action is one reduction makes it without reading a token.
// KTSplitWord_test.cpp checks them against a recursive parser of the grammar.
//
// The parser has no error recovery: a syntax error (in practice, opening
// signs at the end of the text) or a full stack ends the parse with the
// units reduced so far.
#include "KTCommon/KTSplitWord.h"

#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTCtrlCode.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSplitCode.h"

#include <new>

namespace {

// Nonterminals in goto-table order.
enum { N_EW, N_NW, N_OP, N_PRE, N_CL, N_R, N_SP, N_SUF, N_W, N_U, N_UL, N_COUNT };
constexpr int kTerminals = 8; // 0, 257-263
constexpr signed char kAccept = 100;

struct TRule {
    signed char lhs;
    signed char length;
    signed char action; // 0 first symbol's value, 1 span, 2 append the unit
};
constexpr TRule kRules[27] = {
    {0, 0, 0},                                                // (unused)
    {N_EW, 1, 0}, {N_EW, 2, 1},  {N_NW, 1, 0},  {N_NW, 2, 1}, // 1-4
    {N_OP, 1, 0}, {N_OP, 2, 1},  {N_PRE, 1, 0}, {N_CL, 1, 0}, // 5-8
    {N_CL, 2, 1}, {N_R, 1, 0},   {N_R, 2, 1},   {N_SP, 1, 0}, // 9-12
    {N_SP, 1, 0}, {N_SUF, 1, 0}, {N_SUF, 2, 1}, {N_W, 1, 0},  // 13-16
    {N_W, 1, 0},  {N_W, 1, 0},   {N_W, 1, 0},   {N_U, 1, 0},  // 17-20
    {N_U, 2, 1},  {N_U, 2, 1},   {N_U, 3, 1},   {N_U, 2, 1},  // 21-24
    {N_UL, 1, 2}, {N_UL, 2, 2},                               // 25-26
};

/// One state: its default reduction (0 none), its actions by terminal (state > 0 shift,
/// -rule reduce, 0 error, kAccept) and its gotos by nonterminal.
struct TState {
    signed char dflt;
    signed char action[kTerminals];
    signed char go[N_COUNT];
};
// clang-format off
constexpr TState kStates[29] = {
    // dflt   0  257  258  259  260  261  262  263     EW  NW  OP PRE  CL   R  SP SUF   W   U  UL
    {0,  {  0,   1,   2,   3,   4,   0,   5,   0}, { 6,  7,  8,  9,  0,  0,  0,  0, 10, 11, 12}}, // 0
    {0,  { -1,  -1,  13,  -1,  -1,  -1,  -1,  -1}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 1
    {0,  { -3,  14,  -3,  -3,  -3,  -3,  -3,  -3}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 2
    {18, {-18, -18, -18, -18, -18, -18, -18, -18}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 3
    {5,  {  0,  -5,  -5,  -5,  -5,  -5,  -5,  -5}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 4
    {19, {-19, -19, -19, -19, -19, -19, -19, -19}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 5
    {16, {-16, -16, -16, -16, -16, -16, -16, -16}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 6
    {17, {-17, -17, -17, -17, -17, -17, -17, -17}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 7
    {0,  {  0,  -7,  -7,  -7,  15,  -7,  -7,  -7}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 8
    {0,  {  0,   1,   2,   3,   0,  16,   5,  17}, { 6,  7,  0,  0, 18, 19, 20, 21, 22,  0,  0}}, // 9
    {0,  {-20, -20, -20, -20, -20,  16, -20,  17}, { 0,  0,  0,  0, 18, 19, 20, 23,  0,  0,  0}}, // 10
    {25, {-25, -25, -25, -25, -25,   0, -25,   0}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 11
    {0,  {100,   1,   2,   3,   4,   0,   5,   0}, { 6,  7,  8,  9,  0,  0,  0,  0, 10, 24,  0}}, // 12
    {2,  { -2,  -2,  -2,  -2,  -2,  -2,  -2,  -2}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 13
    {4,  { -4,  -4,  -4,  -4,  -4,  -4,  -4,  -4}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 14
    {6,  {  0,  -6,  -6,  -6,  -6,  -6,  -6,  -6}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 15
    {8,  { -8,  -8,  -8,  -8,  -8,  -8,  -8,  -8}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 16
    {10, {-10, -10, -10, -10, -10, -10, -10, -10}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 17
    {0,  {-12, -12, -12, -12, -12,  25, -12, -12}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 18
    {0,  {-13, -13, -13, -13, -13, -13, -13,  26}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 19
    {14, {-14, -14, -14, -14, -14, -14, -14, -14}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 20
    {0,  {-24, -24, -24, -24, -24,  16, -24,  17}, { 0,  0,  0,  0, 18, 19, 27,  0,  0,  0,  0}}, // 21
    {0,  {-21, -21, -21, -21, -21,  16, -21,  17}, { 0,  0,  0,  0, 18, 19, 20, 28,  0,  0,  0}}, // 22
    {0,  {-22, -22, -22, -22, -22,  16, -22,  17}, { 0,  0,  0,  0, 18, 19, 27,  0,  0,  0,  0}}, // 23
    {26, {-26, -26, -26, -26, -26,   0, -26,   0}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 24
    {9,  { -9,  -9,  -9,  -9,  -9,  -9,  -9,  -9}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 25
    {11, {-11, -11, -11, -11, -11, -11, -11, -11}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 26
    {15, {-15, -15, -15, -15, -15, -15, -15, -15}, { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}}, // 27
    {0,  {-23, -23, -23, -23, -23,  16, -23,  17}, { 0,  0,  0,  0, 18, 19, 27,  0,  0,  0,  0}}, // 28
};
// clang-format on

/// Column of a token in the action table; -1 for a value that is no terminal.
int TerminalColumn(int token) {
    if (token == KT_TOK_END)
        return 0;
    return token >= KT_TOK_ENGLISH && token <= KT_TOK_RESERVED ? token - KT_TOK_ENGLISH + 1 : -1;
}

CKTCommSplitWord* g_pCommSplitWord = nullptr;
CKTUCSplitWord* g_pUCSplitWord = nullptr;

/// Deletes the process-wide splitters when the engine library is unloaded.
struct TSplitWordOwner {
    ~TSplitWordOwner() {
        delete g_pCommSplitWord;
        delete g_pUCSplitWord;
    }
} g_SplitWordOwner;

} // namespace

// ---- Interface defaults ------------------------------------------------------------------
WORD CKTSplitWord::ParseStr(WORD*, tagParseUnitInfo*, WORD) {
    return 0;
}
void CKTSplitWord::GetwwOrderInfo(WORD) {}
WORD* CKTSplitWord::GetCharNext(WORD*, WORD*) {
    return nullptr;
}
WORD* CKTSplitWord::GetCharPrev(WORD*, WORD*, WORD*) {
    return nullptr;
}
DWORD CKTSplitWord::GetCharType(WORD, WORD) {
    return 0;
}
WORD CKTSplitWord::GetAddrLen(WORD) {
    return 0;
}

// ---- Objects ---------------------------------------------------------------------------------
CKTCommSplitWord::CKTCommSplitWord(CKTProject* project)
    : m_pProject(project), m_pFontDisplay(project ? project->GetFontDisplay() : nullptr), m_yyvs{},
      m_nErrs(0), m_nErrFlag(0), m_nChar(0), m_wUnitCount(0), m_wAddrLen(0), m_wFileNo(0),
      m_cPhonDeep(0), m_pTextBgn(nullptr), m_pCur(nullptr),
      m_pUnits(nullptr), m_yylval{}, m_yyval{}, m_wLastToken(0), m_wDictID(0), m_bUIFont(0),
      m_pSplitCode(nullptr), m_wParseFileNo(0), m_bUnicodeWithoutFile(0), m_bSwitchesInText(1) {}

CKTCommSplitWord::~CKTCommSplitWord() = default;

CKTUCSplitWord::CKTUCSplitWord(CKTProject* project) : CKTCommSplitWord(project) {
    m_bUnicodeWithoutFile = 1;
    m_bSwitchesInText = 0;
}

CKTCommSplitWord* CKTCommSplitWord::GetDefaultObject(CKTProject* project) {
    if (!g_pCommSplitWord)
        g_pCommSplitWord = new (std::nothrow) CKTCommSplitWord(project);
    return g_pCommSplitWord;
}

CKTUCSplitWord* CKTUCSplitWord::GetDefaultObject(CKTProject* project) {
    if (!g_pUCSplitWord)
        g_pUCSplitWord = new (std::nothrow) CKTUCSplitWord(project);
    return g_pUCSplitWord;
}

const CKTSplitCode& CKTCommSplitWord::Codes() const {
    return m_pSplitCode ? *m_pSplitCode : *KTDispSplitCode();
}

WORD CKTCommSplitWord::Skip(WORD*& p, int n) {
    WORD passed = 0;
    for (; n > 0 && *p; --n, ++p)
        ++passed;
    return passed;
}

int CKTCommSplitWord::IsUnicodeFile(WORD fileNo) {
    if (!m_pProject || !m_pProject->GetFileCacheApp())
        return m_bUnicodeWithoutFile;
    return m_pProject->IsUnicodeFileNo(fileNo) ? 1 : 0;
}

void CKTCommSplitWord::GetwwOrderInfo(WORD fileNo) {
    m_wFileNo = fileNo;
    m_wAddrLen = GetAddrLen(fileNo);
}

WORD CKTCommSplitWord::GetAddrLen(WORD fileNo) {
    CKTDecodeDict* decoder = m_pProject ? m_pProject->GetDecodeDict() : nullptr;
    if (!decoder)
        return 0;
    const WORD widths = decoder->GetEntryNo_LineOffsetWidth(fileNo);
    return static_cast<WORD>((widths >> 8) + (widths & 0xFF));
}

void CKTCommSplitWord::InitSplitCode(WORD fileNo) {
    if (m_pSplitCode)
        return;
    m_pSplitCode = IsUnicodeFile(fileNo) ? KTUnicodeSplitCode() : KTDispSplitCode();
}

WORD CKTCommSplitWord::IsDispCodeType() {
    return Codes().IsSpaceCode(1) ? 1 : 0;
}

void CKTCommSplitWord::SwitchCodeType() {
    m_pSplitCode = IsDispCodeType() ? KTUnicodeSplitCode() : KTDispSplitCode();
}

// ---- Parse -------------------------------------------------------------------------------------
WORD CKTCommSplitWord::ParseStr(WORD* text, tagParseUnitInfo* units, WORD dictID) {
    if (!text || !units)
        return 0;
    m_wDictID = dictID;
    InitYYParse(text, units, dictID);
    yyparse();
    SetUnitType(text, units, m_wUnitCount);
    return m_wUnitCount;
}

void CKTCommSplitWord::InitYYParse(WORD* text, YYSTYPE* units, WORD dictID) {
    m_pTextBgn = m_pCur = text;
    m_pUnits = units;
    m_wUnitCount = 0;
    m_cPhonDeep = 0;
    m_wLastToken = 0;
    m_bUIFont = 0;
    m_pSplitCode = nullptr;
    m_wParseFileNo =
        m_pProject && m_pProject->GetFileCacheApp() ? m_pProject->FileID2No(dictID) : dictID;
    InitSplitCode(m_wParseFileNo);
}

WORD CKTCommSplitWord::yyparse() {
    signed char states[KT_YYSTACK_DEPTH];
    int top = 0; // index of the top state; its value is m_yyvs[top]
    states[0] = 0;
    m_yyvs[0] = {};
    m_nErrs = 0;
    m_nErrFlag = 0;
    m_nChar = -1;
    for (;;) {
        const TState& state = kStates[states[top]];
        int action;
        if (state.dflt) {
            action = -state.dflt;
        } else {
            if (m_nChar < 0)
                m_nChar = static_cast<short>(yylex());
            const int column = TerminalColumn(m_nChar);
            action = column < 0 ? 0 : state.action[column];
        }
        if (action == kAccept)
            return 0;
        if (action == 0) {
            yywwerror();
            ++m_nErrs;
            return 1;
        }
        if (action > 0) {
            // The state and value stacks grow together; a full stack ends the parse.
            if (top + 1 >= KT_YYSTACK_DEPTH) {
                yywwerror();
                ++m_nErrs;
                return 1;
            }
            states[++top] = static_cast<signed char>(action);
            m_yyvs[top] = m_yylval;
            m_nChar = -1;
            continue;
        }
        const TRule& rule = kRules[-action];
        const int first = top - rule.length + 1;
        m_yyval = m_yyvs[first];
        if (rule.action == 1) {
            const YYSTYPE& last = m_yyvs[top];
            m_yyval.wLength = static_cast<WORD>(last.wOffset + last.wLength - m_yyval.wOffset);
        } else if (rule.action == 2) {
            m_pUnits[m_wUnitCount++] = m_yyvs[top];
        }
        top = first - 1;
        const int next = kStates[states[top]].go[rule.lhs];
        if (next == 0 || top + 1 >= KT_YYSTACK_DEPTH) {
            yywwerror();
            ++m_nErrs;
            return 1;
        }
        states[++top] = static_cast<signed char>(next);
        m_yyvs[top] = m_yyval;
    }
}

void CKTCommSplitWord::SetUnitType(WORD* text, YYSTYPE* units, WORD count) {
    // The tests are those in force at each code: the text starts with the file's set and
    // switches where the lexer switched (the units follow each other from the first code).
    const CKTSplitCode* c =
        IsUnicodeFile(m_wParseFileNo) ? KTUnicodeSplitCode() : KTDispSplitCode();
    for (WORD u = 0; u < count; ++u) {
        const WORD* p = text + units[u].wOffset;
        bool typed = false;
        for (WORD k = 0; k < units[u].wLength; ++k) {
            const WORD code = p[k];
            if (!typed) {
                const BYTE type = c->IsRefCtrlCodeEnd(code)   ? KT_UNIT_REFER
                                  : c->IsBitmapBgn(code)      ? KT_UNIT_PICTURE
                                  : c->IsUrlBgnCode(code)     ? KT_UNIT_URL
                                  : c->IsBkColorBgnCode(code) ? KT_UNIT_BKCOLOR
                                                              : KT_UNIT_TEXT;
                if (type != KT_UNIT_TEXT) {
                    units[u].bType = type;
                    typed = true;
                }
            }
            if (!m_bSwitchesInText)
                continue;
            if (c == KTDispSplitCode() && code == CC_FONT_SWITCH)
                c = KTUnicodeSplitCode();
            else if (c == KTUnicodeSplitCode() && code == KTUnicodeCtrlCode(CC_FONT_SWITCH))
                c = KTDispSplitCode();
        }
    }
}

// ---- Lexers ------------------------------------------------------------------------------------
WORD* CKTCommSplitWord::PastRefEnd(WORD* p) {
    const CKTSplitCode& c = Codes();
    WORD* q = p;
    if (*q == 0)
        return q;
    const bool listEnd = c.IsMultiJumpEnd(*q);
    ++q; // the end code
    if (listEnd)
        return q;
    if (c.IsMultiJumpBgn(*q)) {
        while (*q && !c.IsMultiJumpEnd(*q))
            ++q;
        Skip(q, 1);
    } else {
        if (c.IsDictFlag(*q))
            Skip(q, 5);
        Skip(q, m_wAddrLen);
    }
    return q;
}

WORD* CKTCommSplitWord::MultiJumpListBgn(WORD* begin, WORD* p) {
    const CKTSplitCode& c = Codes();
    for (WORD* q = p; q > begin;) {
        --q;
        if (c.IsCtrlCode(*q))
            return c.IsMultiJumpBgn(*q) ? q : p;
    }
    return p;
}

void CKTCommSplitWord::TakeRefEnd() {
    const CKTSplitCode& c = Codes();
    m_pCur = PastRefEnd(m_pCur);
    while (*m_pCur && c.IsMatedCtrlCodeEnd(*m_pCur))
        ++m_pCur;
}

WORD* CKTCommSplitWord::BeginToken() {
    m_yylval = {static_cast<WORD>(m_pCur - m_pTextBgn), 0, KT_UNIT_TEXT};
    return m_pCur;
}

WORD CKTCommSplitWord::EndToken(WORD* start, WORD token) {
    // Every token delivered takes at least one code, so the parse always moves on.
    if (token != KT_TOK_END && m_pCur == start)
        Skip(m_pCur, 1);
    m_yylval.wLength = static_cast<WORD>(m_pCur - start);
    return token;
}

void CKTCommSplitWord::TakePhoneticEnd() {
    if (*m_pCur && Codes().IsPhoneticEnd(m_pCur[1])) {
        m_pCur += 2;
        if (m_cPhonDeep > -128)
            --m_cPhonDeep;
    }
}

WORD CKTCommSplitWord::yylex() {
    WORD* const start = BeginToken();
    auto finish = [&](WORD token) { return EndToken(start, token); };
    if (*m_pCur == 0)
        return finish(KT_TOK_END);

    // Leading control codes.
    while (Codes().IsCtrlCode(*m_pCur)) {
        const CKTSplitCode& c = Codes();
        const WORD code = *m_pCur;
        if (c.IsMP3VoiceBgn(code)) {
            Skip(m_pCur, 9);
            break;
        }
        if (code == CC_UIFONT_BGN)
            m_bUIFont = 1;
        else if (code == CC_UIFONT_END)
            m_bUIFont = 0;
        if ((code == CC_FONT_SWITCH && IsDispCodeType()) ||
            (code == KTUnicodeCtrlCode(CC_FONT_SWITCH) && !IsDispCodeType()))
            SwitchCodeType();
        ++m_pCur;
        if (c.IsPhoneticBgn(code)) {
            Skip(m_pCur, 1);
            if (m_cPhonDeep < 127)
                ++m_cPhonDeep;
        } else if (c.IsPhoneticEnd(code)) {
            if (m_cPhonDeep > -128)
                --m_cPhonDeep;
        } else if (c.IsUrlBgnCode(code)) {
            Skip(m_pCur, 8);
        }
    }

    WORD n = 0;
    WORD token = GetUnitInfo(m_pTextBgn, m_pCur, &n);
    if (token == KT_TOK_CLOSING && m_yylval.wOffset == 0)
        token = KT_TOK_OTHER;
    if (token == KT_TOK_END) {
        token = GetErrorToken();
        m_wLastToken = token;
        return finish(token);
    }
    Skip(m_pCur, n);

    // Trailing control codes.
    while (Codes().IsCtrlCode(*m_pCur)) {
        const CKTSplitCode& c = Codes();
        const WORD code = *m_pCur;
        if ((code == CC_FONT_SWITCH && IsDispCodeType()) ||
            (code == KTUnicodeCtrlCode(CC_FONT_SWITCH) && !IsDispCodeType())) {
            SwitchCodeType();
            ++m_pCur;
            continue;
        }
        if (c.IsRefCtrlCodeEnd(code)) {
            TakeRefEnd();
            break;
        }
        if (c.IsMatedCtrlCodeBgn(code) || c.IsPhoneticEnd(m_pCur[1]))
            break;
        if (c.IsBitmapEnd(code)) {
            ++m_pCur;
            token = KT_TOK_OTHER;
            continue;
        }
        if (code == CC_UIFONT_BGN)
            m_bUIFont = 1;
        else if (code == CC_UIFONT_END)
            m_bUIFont = 0;
        ++m_pCur;
    }
    TakePhoneticEnd();
    m_wLastToken = token;
    return finish(token);
}

WORD CKTUCSplitWord::yylex() {
    WORD* const start = BeginToken();
    auto finish = [&](WORD token) { return EndToken(start, token); };
    if (*m_pCur == 0)
        return finish(KT_TOK_END);
    const CKTSplitCode& c = Codes();
    while (c.IsCtrlCode(*m_pCur)) {
        const WORD code = *m_pCur++;
        if (c.IsPhoneticBgn(code)) {
            Skip(m_pCur, 1);
            if (m_cPhonDeep < 127)
                ++m_cPhonDeep;
        }
    }
    WORD n = 0;
    WORD token = GetUnitInfo(m_pTextBgn, m_pCur, &n);
    if (token == KT_TOK_CLOSING && m_yylval.wOffset == 0)
        token = KT_TOK_OTHER;
    if (token == KT_TOK_END) {
        // The parse ends here as at the end of the text.
        m_yylval.wLength = static_cast<WORD>(m_pCur - start);
        return KT_TOK_END;
    }
    Skip(m_pCur, n);
    while (c.IsCtrlCode(*m_pCur)) {
        const WORD code = *m_pCur;
        if (c.IsRefCtrlCodeEnd(code)) {
            TakeRefEnd();
            break;
        }
        if (c.IsMatedCtrlCodeBgn(code) || c.IsPhoneticEnd(m_pCur[1]))
            break;
        ++m_pCur;
    }
    TakePhoneticEnd();
    return finish(token);
}
