// Yes/no tests on one 16-bit code of entry text, as the word splitter asks
// them: control code, the begin or end of a given control-code pair, space.
// Display-code text carries its control codes as 0xFF00-0xFFFF, Unicode text
// as 0xE000-0xE0FF with the same low byte; one implementation serves each, so
// the same lexer splits both kinds of dictionary. The two instances are
// static objects without state.
#pragma once

#include "platform/types.h"

class CKTSplitCode {
public:
    virtual ~CKTSplitCode() = default;
    virtual int IsCtrlCode(WORD code) const = 0;         // 1
    virtual int IsPhoneticBgn(WORD code) const = 0;      // 2
    virtual int IsPhoneticEnd(WORD code) const = 0;      // 3
    virtual int IsJumpBgn(WORD code) const = 0;          // 4
    virtual int IsJumpEnd(WORD code) const = 0;          // 5
    virtual int IsExheadBgn(WORD code) const = 0;        // 6
    virtual int IsExheadEnd(WORD code) const = 0;        // 7
    virtual int IsDictFlag(WORD code) const = 0;         // 8
    virtual int IsMultiJumpBgn(WORD code) const = 0;     // 9
    virtual int IsMultiJumpEnd(WORD code) const = 0;     // 10
    virtual int IsPhraseFlag(WORD code) const = 0;       // 11
    virtual int IsBitmapBgn(WORD code) const = 0;        // 12
    virtual int IsBitmapEnd(WORD code) const = 0;        // 13
    virtual int IsExheadExpandBgn(WORD code) const = 0;  // 14
    virtual int IsExheadExpandEnd(WORD code) const = 0;  // 15
    virtual int IsMP3VoiceBgn(WORD code) const = 0;      // 16
    virtual int IsMP3VoiceEnd(WORD code) const = 0;      // 17
    virtual int IsExamKeyBgn(WORD code) const = 0;       // 18
    virtual int IsExamKeyEnd(WORD code) const = 0;       // 19
    virtual int IsRefBgnCode(WORD code) const = 0;       // 20 jump, exhead, multi-jump
    virtual int IsRefEndCode(WORD code) const = 0;       // 21
    virtual int IsUrlBgnCode(WORD code) const = 0;       // 22
    virtual int IsUrlEndCode(WORD code) const = 0;       // 23
    virtual int IsSpaceCode(WORD code) const = 0;        // 24
    virtual int IsMatedCtrlCodeBgn(WORD code) const = 0; // 25 first code of a pair
    virtual int IsMatedCtrlCodeEnd(WORD code) const = 0; // 26 second code of a pair
    virtual int IsRefCtrlCodeBgn(WORD code) const = 0;   // 27 jump, exhead
    virtual int IsRefCtrlCodeEnd(WORD code) const = 0;   // 28
    virtual int IsFontCtrlCode(WORD code) const = 0;     // 29
    virtual int IsBkColorBgnCode(WORD code) const = 0;   // 30
    virtual int IsBkColorEndCode(WORD code) const = 0;   // 31
};

/// Tests of display-code text (control codes 0xFF00-0xFFFF, space code 1).
class CKTSplitCode_Disp : public CKTSplitCode {
public:
    int IsCtrlCode(WORD code) const override;
    int IsPhoneticBgn(WORD code) const override;
    int IsPhoneticEnd(WORD code) const override;
    int IsJumpBgn(WORD code) const override;
    int IsJumpEnd(WORD code) const override;
    int IsExheadBgn(WORD code) const override;
    int IsExheadEnd(WORD code) const override;
    int IsDictFlag(WORD code) const override;
    int IsMultiJumpBgn(WORD code) const override;
    int IsMultiJumpEnd(WORD code) const override;
    int IsPhraseFlag(WORD code) const override;
    int IsBitmapBgn(WORD code) const override;
    int IsBitmapEnd(WORD code) const override;
    int IsExheadExpandBgn(WORD code) const override;
    int IsExheadExpandEnd(WORD code) const override;
    int IsMP3VoiceBgn(WORD code) const override;
    int IsMP3VoiceEnd(WORD code) const override;
    int IsExamKeyBgn(WORD code) const override;
    int IsExamKeyEnd(WORD code) const override;
    int IsRefBgnCode(WORD code) const override;
    int IsRefEndCode(WORD code) const override;
    int IsUrlBgnCode(WORD code) const override;
    int IsUrlEndCode(WORD code) const override;
    int IsSpaceCode(WORD code) const override;
    int IsMatedCtrlCodeBgn(WORD code) const override;
    int IsMatedCtrlCodeEnd(WORD code) const override;
    int IsRefCtrlCodeBgn(WORD code) const override;
    int IsRefCtrlCodeEnd(WORD code) const override;
    int IsFontCtrlCode(WORD code) const override;
    int IsBkColorBgnCode(WORD code) const override;
    int IsBkColorEndCode(WORD code) const override;
};

/// Tests of Unicode text (control codes 0xE000-0xE0FF; spaces 0x0020 and 0x3000; no URL or
/// background-colour codes).
class CKTSplitCode_Unicode : public CKTSplitCode {
public:
    int IsCtrlCode(WORD code) const override;
    int IsPhoneticBgn(WORD code) const override;
    int IsPhoneticEnd(WORD code) const override;
    int IsJumpBgn(WORD code) const override;
    int IsJumpEnd(WORD code) const override;
    int IsExheadBgn(WORD code) const override;
    int IsExheadEnd(WORD code) const override;
    int IsDictFlag(WORD code) const override;
    int IsMultiJumpBgn(WORD code) const override;
    int IsMultiJumpEnd(WORD code) const override;
    int IsPhraseFlag(WORD code) const override;
    int IsBitmapBgn(WORD code) const override;
    int IsBitmapEnd(WORD code) const override;
    int IsExheadExpandBgn(WORD code) const override;
    int IsExheadExpandEnd(WORD code) const override;
    int IsMP3VoiceBgn(WORD code) const override;
    int IsMP3VoiceEnd(WORD code) const override;
    int IsExamKeyBgn(WORD code) const override;
    int IsExamKeyEnd(WORD code) const override;
    int IsRefBgnCode(WORD code) const override;
    int IsRefEndCode(WORD code) const override;
    int IsUrlBgnCode(WORD code) const override;
    int IsUrlEndCode(WORD code) const override;
    int IsSpaceCode(WORD code) const override;
    int IsMatedCtrlCodeBgn(WORD code) const override;
    int IsMatedCtrlCodeEnd(WORD code) const override;
    int IsRefCtrlCodeBgn(WORD code) const override;
    int IsRefCtrlCodeEnd(WORD code) const override;
    int IsFontCtrlCode(WORD code) const override;
    int IsBkColorBgnCode(WORD code) const override;
    int IsBkColorEndCode(WORD code) const override;
};

/// The process-wide instances (built at library load, never changed).
const CKTSplitCode* KTDispSplitCode();
const CKTSplitCode* KTUnicodeSplitCode();
