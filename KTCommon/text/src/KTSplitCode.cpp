// The control-code tests of the word splitter in display-code and Unicode
// form. Every test compares the code with the values of one control code (or
// group of codes); the pair tests scan the CtrlCode pair tables.
#include "KTCommon/KTSplitCode.h"

#include "KTCommon/KTCtrlCode.h"

namespace {

/// The display form of a code of the Unicode control range (0xE0xx -> 0xFFxx); 0 for any
/// other code, which matches no control code.
constexpr WORD DispOfUnicode(WORD code) {
    // Only the high byte is tested. For example, 0xE012 gives 0xFF00 | 0x12 = 0xFF12, while 0x0012
    // or 0xE112 gives 0. The low byte always carries over unchanged.
    return (code & 0xFF00) == 0xE000 ? static_cast<WORD>(0xFF00 | (code & 0xFF)) : 0;
}

// The two test sets live for the whole program. The Unicode set calls straight into
// g_DispSplitCode, and the accessors below hand out the addresses of these two objects.
const CKTSplitCode_Disp g_DispSplitCode;
const CKTSplitCode_Unicode g_UCSplitCode;

} // namespace

// Each call returns the same address, so callers can tell which set is active by comparing a
// pointer with these accessors.
const CKTSplitCode* KTDispSplitCode() {
    return &g_DispSplitCode;
}
const CKTSplitCode* KTUnicodeSplitCode() {
    return &g_UCSplitCode;
}

// ---- Display form ----------------------------------------------------------------------
int CKTSplitCode_Disp::IsCtrlCode(WORD c) const {
    // Display control codes fill the whole block from 0xFF00 to 0xFFFF, which is the block
    // DispOfUnicode maps the Unicode range onto.
    return c >= 0xFF00;
}
int CKTSplitCode_Disp::IsPhoneticBgn(WORD c) const {
    return c == CC_PHONETIC_BGN;
}
int CKTSplitCode_Disp::IsPhoneticEnd(WORD c) const {
    return c == CC_PHONETIC_END;
}
int CKTSplitCode_Disp::IsJumpBgn(WORD c) const {
    return c == CC_JUMP_BGN;
}
int CKTSplitCode_Disp::IsJumpEnd(WORD c) const {
    return c == CC_JUMP_END;
}
int CKTSplitCode_Disp::IsExheadBgn(WORD c) const {
    return c == CC_EXHEAD_BGN;
}
int CKTSplitCode_Disp::IsExheadEnd(WORD c) const {
    return c == CC_EXHEAD_END;
}
int CKTSplitCode_Disp::IsDictFlag(WORD c) const {
    return c == CC_DICT_FLAG;
}
int CKTSplitCode_Disp::IsMultiJumpBgn(WORD c) const {
    return c == CC_MJUMP_BGN;
}
int CKTSplitCode_Disp::IsMultiJumpEnd(WORD c) const {
    return c == CC_MJUMP_END;
}
int CKTSplitCode_Disp::IsPhraseFlag(WORD c) const {
    return c == CC_PHRASE;
}
int CKTSplitCode_Disp::IsBitmapBgn(WORD c) const {
    return c == CC_PIC_BGN;
}
int CKTSplitCode_Disp::IsBitmapEnd(WORD c) const {
    return c == CC_PIC_END;
}
int CKTSplitCode_Disp::IsExheadExpandBgn(WORD c) const {
    return c == CC_EXPAND_BGN;
}
int CKTSplitCode_Disp::IsExheadExpandEnd(WORD c) const {
    return c == CC_EXPAND_END;
}
int CKTSplitCode_Disp::IsMP3VoiceBgn(WORD c) const {
    return c == CC_SOUND_BGN;
}
int CKTSplitCode_Disp::IsMP3VoiceEnd(WORD c) const {
    return c == CC_SOUND_END;
}
int CKTSplitCode_Disp::IsExamKeyBgn(WORD c) const {
    return c == CC_EXAMKEY_BGN;
}
int CKTSplitCode_Disp::IsExamKeyEnd(WORD c) const {
    return c == CC_EXAMKEY_END;
}
int CKTSplitCode_Disp::IsRefBgnCode(WORD c) const {
    // Unlike IsRefCtrlCodeBgn, this test also counts the multi-jump begin code as a reference
    // start. IsRefEndCode matches the three end codes in the same way.
    return c == CC_JUMP_BGN || c == CC_EXHEAD_BGN || c == CC_MJUMP_BGN;
}
int CKTSplitCode_Disp::IsRefEndCode(WORD c) const {
    return c == CC_JUMP_END || c == CC_EXHEAD_END || c == CC_MJUMP_END;
}
int CKTSplitCode_Disp::IsUrlBgnCode(WORD c) const {
    return c == CC_URL_BGN;
}
int CKTSplitCode_Disp::IsUrlEndCode(WORD c) const {
    return c == CC_URL_END;
}
int CKTSplitCode_Disp::IsSpaceCode(WORD c) const {
    // Only the display form accepts 0x0001 as a space; the Unicode form tests 0x0020 and 0x3000
    // instead. So IsSpaceCode(1) is nonzero only for the display set, which lets a caller tell the
    // two sets apart.
    return c == 0x0001;
}
int CKTSplitCode_Disp::IsMatedCtrlCodeBgn(WORD c) const {
    // The c != 0 test keeps the text's terminating zero from counting as a mated code, whatever
    // the pair table holds.
    return c != 0 && CKTCtrlCodeText::IsFilterCharBgn(c, g_DispCtrlPairs);
}
int CKTSplitCode_Disp::IsMatedCtrlCodeEnd(WORD c) const {
    return c != 0 && CKTCtrlCodeText::IsFilterCharEnd(c, g_DispCtrlPairs);
}
int CKTSplitCode_Disp::IsRefCtrlCodeBgn(WORD c) const {
    return c == CC_JUMP_BGN || c == CC_EXHEAD_BGN;
}
int CKTSplitCode_Disp::IsRefCtrlCodeEnd(WORD c) const {
    return c == CC_JUMP_END || c == CC_EXHEAD_END;
}
int CKTSplitCode_Disp::IsFontCtrlCode(WORD c) const {
    // Both ends of the style range count as font control codes.
    return c >= CC_STYLE_FIRST && c <= CC_STYLE_LAST;
}
int CKTSplitCode_Disp::IsBkColorBgnCode(WORD c) const {
    return c == CC_COLOR_BGN;
}
int CKTSplitCode_Disp::IsBkColorEndCode(WORD c) const {
    return c == CC_COLOR_END;
}

// ---- Unicode form: the display tests on the display form of a 0xE0xx code ---------------
int CKTSplitCode_Unicode::IsCtrlCode(WORD c) const {
    // Only codes with high byte 0xE0 are control codes here. These are exactly the codes that
    // DispOfUnicode maps to a nonzero display code.
    return c >= 0xE000 && c <= 0xE0FF;
}
int CKTSplitCode_Unicode::IsPhoneticBgn(WORD c) const {
    // From here on, most tests map the code to its display form and reuse the display test, so a
    // 0xE0xx code and its 0xFFxx display form give the same answer. Any code outside 0xE0xx
    // becomes 0 and fails every such test.
    return g_DispSplitCode.IsPhoneticBgn(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsPhoneticEnd(WORD c) const {
    return g_DispSplitCode.IsPhoneticEnd(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsJumpBgn(WORD c) const {
    return g_DispSplitCode.IsJumpBgn(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsJumpEnd(WORD c) const {
    return g_DispSplitCode.IsJumpEnd(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsExheadBgn(WORD c) const {
    return g_DispSplitCode.IsExheadBgn(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsExheadEnd(WORD c) const {
    return g_DispSplitCode.IsExheadEnd(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsDictFlag(WORD c) const {
    return g_DispSplitCode.IsDictFlag(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsMultiJumpBgn(WORD c) const {
    return g_DispSplitCode.IsMultiJumpBgn(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsMultiJumpEnd(WORD c) const {
    return g_DispSplitCode.IsMultiJumpEnd(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsPhraseFlag(WORD c) const {
    return g_DispSplitCode.IsPhraseFlag(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsBitmapBgn(WORD c) const {
    return g_DispSplitCode.IsBitmapBgn(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsBitmapEnd(WORD c) const {
    return g_DispSplitCode.IsBitmapEnd(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsExheadExpandBgn(WORD c) const {
    return g_DispSplitCode.IsExheadExpandBgn(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsExheadExpandEnd(WORD c) const {
    return g_DispSplitCode.IsExheadExpandEnd(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsMP3VoiceBgn(WORD c) const {
    return g_DispSplitCode.IsMP3VoiceBgn(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsMP3VoiceEnd(WORD c) const {
    return g_DispSplitCode.IsMP3VoiceEnd(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsExamKeyBgn(WORD c) const {
    return g_DispSplitCode.IsExamKeyBgn(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsExamKeyEnd(WORD c) const {
    return g_DispSplitCode.IsExamKeyEnd(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsRefBgnCode(WORD c) const {
    return g_DispSplitCode.IsRefBgnCode(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsRefEndCode(WORD c) const {
    return g_DispSplitCode.IsRefEndCode(DispOfUnicode(c));
}
// The Unicode form recognizes no URL codes. While this set is active, no unit is typed as a URL
// and no URL parameters are skipped after a begin code.
int CKTSplitCode_Unicode::IsUrlBgnCode(WORD) const {
    return 0;
}
int CKTSplitCode_Unicode::IsUrlEndCode(WORD) const {
    return 0;
}
int CKTSplitCode_Unicode::IsSpaceCode(WORD c) const {
    return c == 0x0020 || c == 0x3000;
}
int CKTSplitCode_Unicode::IsMatedCtrlCodeBgn(WORD c) const {
    // The mated tests do not map to the display form. They look the code up as it stands in the
    // Unicode pair table.
    return c != 0 && CKTCtrlCodeText::IsFilterCharBgn(c, g_UCCtrlPairs);
}
int CKTSplitCode_Unicode::IsMatedCtrlCodeEnd(WORD c) const {
    return c != 0 && CKTCtrlCodeText::IsFilterCharEnd(c, g_UCCtrlPairs);
}
int CKTSplitCode_Unicode::IsRefCtrlCodeBgn(WORD c) const {
    return g_DispSplitCode.IsRefCtrlCodeBgn(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsRefCtrlCodeEnd(WORD c) const {
    return g_DispSplitCode.IsRefCtrlCodeEnd(DispOfUnicode(c));
}
int CKTSplitCode_Unicode::IsFontCtrlCode(WORD c) const {
    return g_DispSplitCode.IsFontCtrlCode(DispOfUnicode(c));
}
// As with URLs, the Unicode form recognizes no background-colour codes; only the display form has
// them.
int CKTSplitCode_Unicode::IsBkColorBgnCode(WORD) const {
    return 0;
}
int CKTSplitCode_Unicode::IsBkColorEndCode(WORD) const {
    return 0;
}
