// Tests of the user settings: defaults, setters returning the previous value,
// the input-history limit, colour numbers and font heights.
#include <gtest/gtest.h>

#include "KTCommon/UserSetting.h"

TEST(UserSetting, FreshObject) {
    CUserSetting s;
    // The six fields OR-ed below all start at 0, so a single comparison checks them together.
    EXPECT_EQ(s.GetFontSize(), 1);
    EXPECT_EQ(s.GetInputHistoryLimit(), 100);
    EXPECT_EQ(s.GetCBViewInvalid(), 1);
    EXPECT_EQ(s.GetSMFontSize() | s.GetIdxExamOrder() | s.GetExamPrio() | s.GetSearchFirst() |
                  s.GetUsbConectState() | s.GetFullTextMode(),
              0);
    const COLORREF expected[9] = {0xFFFFFF, 0x000000, 0xFF0000, 0x008000, 0x800080,
                                  0x0000FF, 0x000000, 0xFFFFFF, 0x000080};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(s.GetCustomColor(i), expected[i]);
    // GetInstance hands back the same object on every call.
    EXPECT_EQ(CUserSetting::GetInstance(), CUserSetting::GetInstance());
}

TEST(UserSetting, SettersReturnThePreviousValue) {
    CUserSetting s;
    // Each setter returns the value it replaced: SetFontSize(4) returns the 3 set just before.
    EXPECT_EQ(s.SetFontSize(3), 1);
    EXPECT_EQ(s.SetFontSize(4), 3);
    EXPECT_EQ(s.SetSMFontSize(2), 0);
    EXPECT_EQ(s.SetIdxExamOrder(1), 0);
    EXPECT_EQ(s.SetExamPrio(2), 0);
    EXPECT_EQ(s.SetSearchFirst(1), 0);
    EXPECT_EQ(s.SetUsbConectState(1), 0);
    EXPECT_EQ(s.SetFullTextMode(1), 0);
    EXPECT_EQ(s.SetCBViewInvalid(0), 1);
    EXPECT_EQ(s.GetExamPrio(), 2);
    EXPECT_EQ(s.GetCBViewInvalid(), 0);
}

TEST(UserSetting, InputHistoryLimit) {
    CUserSetting s;
    // Limits from 0 to 4096 are accepted with 1. 4097 and -1 return 0 and leave the limit at 4096.
    EXPECT_EQ(s.SetInputHistoryLimit(4096), 1);
    EXPECT_EQ(s.SetInputHistoryLimit(4097), 0);
    EXPECT_EQ(s.SetInputHistoryLimit(-1), 0);
    EXPECT_EQ(s.GetInputHistoryLimit(), 4096);
    EXPECT_EQ(s.SetInputHistoryLimit(0), 1);
    EXPECT_EQ(s.GetInputHistoryLimit(), 0);
}

TEST(UserSetting, ColourNumbers) {
    CUserSetting s;
    // The index is reduced as (n mod 65536) mod 9: 10 gives 1, 65538 gives 2, and -1 becomes
    // 65535, which gives 6.
    EXPECT_EQ(s.SetCustomColor(10, 0x123456), 0x000000u); // colour 1
    EXPECT_EQ(s.GetCustomColor(1), 0x123456u);
    EXPECT_EQ(s.SetCustomColor(65536 + 2, 0x1), 0xFF0000u); // (n mod 65536) mod 9
    EXPECT_EQ(s.GetCustomColor(-1), s.GetCustomColor(65535 % 9));
    COLORREF out[9] = {};
    // ResetCustomColor is static and fills the caller's array with the nine defaults.
    CUserSetting::ResetCustomColor(out);
    EXPECT_EQ(out[1], 0x000000u);
    EXPECT_EQ(out[8], 0x000080u);
    EXPECT_EQ(s.GetCustomColor(1), 0x123456u); // the object's own colours stay
}

TEST(UserSetting, FontHeights) {
    CUserSetting s;
    // Sizes 0 to 5 map to 12 to 96 pixels. The out-of-range sizes 7 and -1 give 0 for both the
    // main and the SM font.
    const int heights[] = {12, 16, 24, 32, 48, 96, 0, 0};
    const int sizes[] = {0, 1, 2, 3, 4, 5, 7, -1};
    for (int i = 0; i < 8; ++i) {
        s.SetFontSize(sizes[i]);
        s.SetSMFontSize(sizes[i]);
        EXPECT_EQ(s.GetFontHeight(), heights[i]);
        EXPECT_EQ(s.GetSMFontHeight(), heights[i]);
    }
}
