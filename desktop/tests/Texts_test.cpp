// The frame's small texts and tables: search-text normalisation, the build
// date number and build text, the verify-files list, and the text a drag takes out.
#include "desktop/ButtonArt.h"
#include "desktop/DictTables.h"
#include "platform/resource.h"
#include "desktop/FrameKT.h"
#include "desktop/CanvasWindow.h"
#include "platform/dragdrop.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

using desk::CFrameKT;

// NormaliseText rewrites a zero-terminated buffer in place and returns the new length. The rows
// show what it does: tabs and line feeds become spaces and carriage returns are dropped, so
// "a\tb\nc\rd" gives "a b cd". Runs of plain and ideographic spaces collapse to one space, leading
// spaces go, and full-width letters and signs become their ASCII forms.
TEST(FrameTexts, SearchTextsAreNormalised) {
    const struct {
        std::u16string in, out;
    } rows[] = {
        {u"  apple", u"apple"},
        {u"\u3000\u3000りんご", u"りんご"},
        {u"a\tb\nc\rd", u"a b cd"},
        {u"a  \u3000 b", u"a b"},
        {u"ａｐｐｌｅ！", u"apple!"},
        {u"a \t\nb", u"a b"},
        {u"", u""},
        {u"   ", u""},
    };
    for (const auto& row : rows) {
        std::u16string text = row.in;
        // NormaliseText takes only a pointer, so the terminating zero must be present; c_str()
        // then reads up to the first zero the call leaves, which measures a text that has shrunk.
        text.push_back(0);
        const int n = CFrameKT::NormaliseText(text.data());
        EXPECT_EQ(std::u16string(text.c_str()), row.out);
        // Example: "a \t\nb" becomes "a b", so n must be 3.
        EXPECT_EQ(n, static_cast<int>(row.out.size()));
    }
}

TEST(FrameTexts, BuildDateAndBuildTextFollowTheCompilersTexts) {
    // The __DATE__ form "Mmm dd yyyy" becomes year*10000 + month*100 + day. "Dec 27 2013" gives
    // 20130000 + 1200 + 27 = 20131227, and the space-padded day " 5" reads as 5.
    EXPECT_EQ(CFrameKT::BuildDateNumber("Dec 27 2013"), 20131227u);
    EXPECT_EQ(CFrameKT::BuildDateNumber("Jan  5 2027"), 20270105u);
    EXPECT_EQ(CFrameKT::BuildDateNumber("Foo 27 2013"), 20131327u) << "an unknown month is 13";
    // The build text is the prefix, "H", then the two-digit year, month, day, hour and minute; the
    // seconds are dropped, so "09:21:33" adds only 0921.
    EXPECT_EQ(CFrameKT::BuildText("QM27", "Dec 27 2013", "09:21:33"), "QM27H1312270921");
    EXPECT_EQ(CFrameKT::BuildText("QM27", "Mar  1 2026", "23:05:00"), "QM27H2603012305");
    EXPECT_EQ(CFrameKT::GetBuildDate(), CFrameKT::BuildDateNumber(__DATE__));
}

TEST(DictTables, TheVerifyListHoldsItsRowsAndTheFactoryTableEnds) {
    desk::CDictTables* tables = desk::CDictTables::GetInstance();
    const VerifyFilesTable* list = tables->GetVerifyFilesTable();
    // ASSERT stops the test here, so front(), back() and [1] below are never reached on a list of
    // another size.
    ASSERT_EQ(list->size(), 36u);
    EXPECT_EQ(list->front()->GetKey(), 184567738u);
    EXPECT_EQ(std::u16string(list->front()->GetText()), u"edData/KJN.bin");
    EXPECT_EQ(std::u16string((*list)[1]->GetText()), u"edData/KJNM.bin");
    EXPECT_EQ(list->back()->GetKey(), 7361332u);
    EXPECT_EQ(std::u16string(list->back()->GetText()), u"edData/UCFont.bin");
    const TCustomDict* table = tables->GetCustomDictTbl();
    // GetInstance hands out one shared object, and each call to GetCustomDictTbl must give the
    // same table pointer.
    EXPECT_EQ(table, tables->GetCustomDictTbl());
    int rows = 0;
    // The factory table carries no length; it ends at the first row whose wDictID is 0xFFFF, and
    // 12 rows come before it.
    while (table[rows].wDictID != 0xFFFF)
        ++rows;
    EXPECT_EQ(rows, 12);
    EXPECT_EQ(table[0].wDictID, 412);
    EXPECT_EQ(table[11].wDictID, 322);
}

TEST(ButtonArt, EveryPictureTheTablesNameIsRegistered) {
    // The resources must be registered before LoadImageW can resolve any of these ids.
    desk::RegisterResources();
    std::vector<UINT> ids = {desk::IDB_BAR_BACKGROUND, desk::IDB_SDMARK};
    // The row counts 13 and 7 are written here, not taken from the tables, so a row added to
    // either table is not checked until these counts change.
    for (const auto* table : {desk::kCommandButtons, desk::kModeButtons})
        for (int i = 0; i < (table == desk::kCommandButtons ? 13 : 7); ++i)
            for (UINT id :
                 {table[i].m_normal, table[i].m_pressed, table[i].m_disabled, table[i].m_mask})
                ids.push_back(id);
    for (UINT id : ids) {
        HANDLE image = plat::LoadImageW(nullptr, plat::MAKEINTRESOURCEW(id), plat::IMAGE_BITMAP, 0,
                                        0, plat::LR_CREATEDIBSECTION);
        EXPECT_NE(image, nullptr) << id;
        // Each bitmap that loads is deleted again, so the loop leaves no GDI object behind.
        if (image)
            plat::DeleteObject(static_cast<HBITMAP>(image));
    }
}

namespace {
// A drop target that keeps the bytes of both text formats it was given.
class CTextSink : public plat::COleDropTarget {
public:
    // Both enter and over must answer DROPEFFECT_COPY, or the drag never reaches OnDrop.
    DROPEFFECT OnDragEnter(plat::CWnd*, plat::COleDataObject*, DWORD, POINT) override {
        return DROPEFFECT_COPY;
    }
    DROPEFFECT OnDragOver(plat::CWnd*, plat::COleDataObject*, DWORD, POINT) override {
        return DROPEFFECT_COPY;
    }
    BOOL OnDrop(plat::CWnd*, plat::COleDataObject* data, DROPEFFECT, POINT) override {
        m_unicode = data->Text();
        // The CF_TEXT block is copied into m_ansi while it is locked; after that it is unlocked
        // and freed, since the data object hands it to the caller.
        if (HGLOBAL block = data->GetGlobalData(CF_TEXT)) {
            m_ansi = static_cast<const char*>(GlobalLock(block));
            GlobalUnlock(block);
            GlobalFree(block);
        }
        return 1;
    }
    std::u16string m_unicode;
    std::string m_ansi;
};
} // namespace

TEST(DragTexts, ASelectionGoesOutAsUnicodeAndAsCodePage932WithSingleBytesKeptSingle) {
    // The text pane and the pop-up text box drag their selection out through one helper: a
    // half-width character is one byte of the code page text (no zero byte after it, which
    // would end the text there for a program that reads it), a kanji two.
    plat::CWnd sink;
    RECT at{300, 10, 500, 210};
    ASSERT_TRUE(sink.CreateEx(0, plat::AfxRegisterWndClass(0), u"sink",
                              WS_OVERLAPPEDWINDOW | WS_VISIBLE, at, nullptr, 0));
    CTextSink target;
    ASSERT_TRUE(target.Register(&sink));
    // Pumping lets the sink window appear and its registration take effect before the drag starts.
    plat::PumpMessages();
    // The headless pointer moves to (350, 60), inside the sink's rectangle (300..500 by 10..210),
    // and the button is released there, so the drag that DragText starts ends over the sink.
    plat::headless::MouseMove(350, 60);
    plat::headless::MouseUp(350, 60);
    const WORD text[] = {u'a', u'ｱ', u'辞', u'!', 0};
    plat::COleDataSource source;
    desk::DragText(source, text);
    EXPECT_EQ(target.m_unicode, u"aｱ辞!");
    EXPECT_EQ(target.m_ansi, "a\xB1\x8E\xAB!");
    // The target is revoked while its window still exists; the window is destroyed only after
    // that.
    target.Revoke();
    sink.DestroyWindow();
    plat::PumpMessages();
}
