// One run of the entry layout on outside bytes, shared by the libFuzzer
// target (layout_fuzz.cpp) and the garbage test (TextLayoutGarbage_test.cpp).
//
// The first bytes choose the line kinds the rules answer, the window, the tag,
// the style and the picture sizes; the rest become the line's codes (two bytes
// a code, up to 600, so a line longer than a node is reached) and a cut of
// them into units. The line is broken (TdmAppend), linked, the window fixed,
// and hit tests, screen codes and scrolls run over the result.
#pragma once

#include "KTCommon/KTProject.h"
#include "KTCommon/KTTagRule.h"
#include "KTCommon/KTText.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace layoutfuzz {

/// Rules whose line kinds and indents come from the input.
class CFuzzRules : public CKTTagRuleSet {
public:
    DWORD attr = 0;
    WORD indent = 0;
    WORD wrap = 0;
    WORD fix = 0;
    DWORD CHG_LN(WORD) override { return attr & 0x1; }
    DWORD LNKPREV_LN(WORD) override { return attr & 0x80000; }
    DWORD FIX_LN(WORD) override { return attr & 0x20000; }
    DWORD TBL_LN(WORD) override { return attr & 0x800000; }
    DWORD INHERIT_LN(WORD) override { return attr & 0x1000000; }
    DWORD ALIGN_RIGHT_LN(WORD) override { return attr & 0x2000000; }
    DWORD CENTER_LN(WORD) override { return attr & 0x4000000; }
    DWORD FIXLEN_LN(WORD) override { return attr & 0x20000000; }
    DWORD GET_TAG_ATTR(WORD) override { return attr; }
    WORD BEGIN_INDENT(WORD) override { return indent; }
    WORD WRAP_INDENT(WORD) override { return wrap; }
    WORD GetFixLen(WORD) override { return fix; }
    // One tag line: no line before or after it.
    WORD GetNextTagLine(WORD, DWORD*, WORD*, WORD*, WORD*) override { return 0xFFFF; }
    WORD GetPrevTagLine(WORD, DWORD*, WORD*, WORD*, WORD*) override { return 0xFFFF; }
};

class CFuzzPictures : public IKTPictureSizes {
public:
    WORD w = 0, h = 0;
    bool PictureSize(WORD, DWORD, BYTE, WORD* width, WORD* height) override {
        *width = w;
        *height = h;
        return true;
    }
};

inline void TextLayoutFuzzOne(const std::uint8_t* data, std::size_t size) {
    if (size < 16)
        return;
    CFuzzRules rules;
    rules.attr = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 |
                 static_cast<DWORD>(data[2]) << 16 | static_cast<DWORD>(data[3]) << 24;
    rules.indent = data[4] % 64;
    rules.wrap = data[5] % 64;
    rules.fix = data[6];
    CFuzzPictures pictures;
    pictures.w = static_cast<WORD>(data[7] * 4);
    pictures.h = static_cast<WORD>(data[8] * 4);
    const WORD width = static_cast<WORD>(data[9] * 4);
    const WORD height = static_cast<WORD>(data[10] * 8);
    const DWORD font = data[11] % 8;
    const WORD tag = (data[12] & 1) ? 0xFFFF : 0;
    const WORD style = static_cast<WORD>(data[13] | (data[14] << 8)) & 0x07FF;
    const std::uint8_t cutSeed = data[15];
    data += 16;
    size -= 16;

    std::vector<WORD> codes;
    for (std::size_t i = 0; i + 1 < size && codes.size() < 600; i += 2) {
        WORD c = static_cast<WORD>(data[i] | data[i + 1] << 8);
        // Most codes drawn from the ones the layout treats specially.
        static const WORD kSpecial[] = {1, 0x20, 29, 0xFF54, 0xFF55, 0xFF56, 0xFF57, 0xFF58,
                                        0xFF59, 0xFF5A, 0xFF5E, 0xFF5F, 0xFF20, 0xFF21, 0xFF62,
                                        0xFF66, 0xEF00, 148, 150, 160};
        if ((c & 0x8000) == 0)
            c = kSpecial[c % (sizeof kSpecial / sizeof kSpecial[0])];
        if (c == 0)
            c = 'a';
        codes.push_back(c);
    }
    const std::size_t n = codes.size();
    codes.push_back(0);
    std::vector<tagParseUnitInfo> units;
    std::uint32_t state = cutSeed * 2654435761u + 1;
    for (std::size_t at = 0; at < n;) {
        state = state * 1103515245u + 12345u;
        std::size_t len = 1 + (state >> 16) % 24;
        if ((state >> 8) % 17 == 0)
            len = n - at; // now and then one unit to the end (a fixed line)
        len = std::min(len, n - at);
        units.push_back({static_cast<WORD>(at), static_cast<WORD>(len),
                         static_cast<BYTE>((state >> 4) % 3 == 0)});
        at += len;
    }

    CKTCommText text(nullptr);
    text.SetTextParts(&rules, nullptr);
    text.SetPictureSizes(&pictures);
    tagEntryInfo entry{};
    entry.wDictID = 0x100;
    text.InitText(&entry);
    text.SetTextGeometry(width, height, font);
    CKTNodeMng* mng = text.GetNodeMng();
    for (int pass = 0; pass < 3; ++pass) {
        tagTextDataNode* first = mng->GetTmpNode();
        tagTextDataNode* last = first;
        WORD lines = 0;
        if (pass == 1 && n > 0)
            text.AppendBmp(codes.data(), &lines, tag, style, 0, &first, &last, 0);
        else if (!units.empty())
            text.TdmAppend(codes.data(), units.data(), &lines, tag, style, static_cast<WORD>(pass),
                           &first, &last, static_cast<WORD>(units.size()), font, 1);
        mng->TailAppendNode();
    }
    if (mng->m_pTail)
        mng->m_pTail->wLinkFlag |= TD_LNK_SCR_END | TD_LNK_BOTTOM;
    text.UpdataScreenInfo(1, 0);
    TKTReferInfo info{};
    WORD out[16] = {}, sjis[16] = {};
    for (WORD y = 0; y < 200; y += 9) {
        for (WORD x = 0; x < 400; x += 13) {
            if (text.IsReferArea({x, y}))
                text.GetReferInfo({x, y}, &info);
            text.GetScreenCode(x, y, out, sjis);
        }
    }
    const WORD shown = text.GetBodyLines();
    for (int i = 0; i < 4; ++i)
        text.LineDown(shown);
    for (int i = 0; i < 4; ++i)
        text.LineUp(shown);
    int total = 0, firstLine = 0, head = 0;
    text.GetCurrTextInfo(&total, &firstLine, &head);
}

} // namespace layoutfuzz
