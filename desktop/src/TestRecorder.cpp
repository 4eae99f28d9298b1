// The automatic test's screen recorder: after each script line one frame of
// the program's screen is composed, turned gray, packed with the run-length
// code of TestDump.h and appended to the dump file.
//
// Capture mode 1 copies the frame window's area from the (composed) screen.
// Modes 0 and 2 compose the frame from the panes: the list pane's rows at the
// left, the text pane's at the right (or the text pane alone from column 0
// while the list is set aside), a one-pixel outlined copy of an open pop-up
// in the middle, and in mode 2 a 68-row band on top that spells out the bar's
// button states and status texts. The frame size is fixed at the first frame;
// every copy is clipped to it.
#include "desktop/AutoTest.h"

#include "desktop/DictionaryApp.h"
#include "desktop/MainFrame.h"
#include "desktop/Panes.h"
#include "desktop/SimpleFrm.h"
#include "KTCommon/Canvas.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"
#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/headless.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace desk {

using namespace plat;

namespace {

int RoundUp8(int v) {
    return (v + 7) / 8 * 8;
}

/// 24-bit pixel rows (blue, green, red) of a pane as the frame copies them.
struct TPaneRows {
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<BYTE> m_Pixels;
    const BYTE* Row(int y) const {
        return m_Pixels.data() +
               static_cast<std::size_t>(y) * static_cast<std::size_t>(m_nWidth) * 3;
    }
};

/// Row y of a 24-bit canvas (the store's row order by its height's sign).
BYTE* CanvasRow(CCanvas& canvas, int y);

/// What a pane shows: its canvas (the panes copy it to their windows only on the frames the
/// recorder allows), else the layer's picture of the pane's client area.
TPaneRows PaneRows(CWnd* pane) {
    TPaneRows rows;
    if (!pane || !IsWindow(pane->m_hWnd) || !IsWindowVisible(pane->m_hWnd))
        return rows;
    CCanvas* paneCanvas = nullptr;
    if (auto* list = dynamic_cast<CListerView*>(pane))
        paneCanvas = &list->GetCanvas();
    else if (auto* text = dynamic_cast<CMainTextView*>(pane))
        paneCanvas = &text->GetCanvas();
    if (paneCanvas && !paneCanvas->IsEmpty()) {
        CCanvas& canvas = *paneCanvas;
        rows.m_nWidth = canvas.GetCanvasWidth();
        rows.m_nHeight = canvas.GetCanvasHeight();
        const std::size_t stride = static_cast<std::size_t>(rows.m_nWidth) * 3;
        rows.m_Pixels.resize(stride * static_cast<std::size_t>(rows.m_nHeight));
        for (int y = 0; y < rows.m_nHeight; ++y)
            std::memcpy(rows.m_Pixels.data() + static_cast<std::size_t>(y) * stride,
                        CanvasRow(canvas, y), stride);
        return rows;
    }
    TImage image;
    if (!headless::ReadWindow(pane->m_hWnd, image))
        return rows;
    rows.m_nWidth = image.m_width;
    rows.m_nHeight = image.m_height;
    rows.m_Pixels.resize(static_cast<std::size_t>(image.m_width) * image.m_height * 3);
    BYTE* out = rows.m_Pixels.data();
    for (std::uint32_t rgb : image.m_pixels) {
        *out++ = static_cast<BYTE>(rgb);
        *out++ = static_cast<BYTE>(rgb >> 8);
        *out++ = static_cast<BYTE>(rgb >> 16);
    }
    return rows;
}

/// Row y of a 24-bit canvas (the store's row order by its height's sign).
BYTE* CanvasRow(CCanvas& canvas, int y) {
    CDibNode* store = canvas.GetLCD()->GetCurrScreen();
    const int h = std::abs(static_cast<int>(store->GetHeight()));
    const std::size_t stride = (static_cast<std::size_t>(store->GetWidth()) * 3 + 3) / 4 * 4;
    const int row = store->GetHeight() < 0 ? y : h - 1 - y;
    return store->GetImgData() + static_cast<std::size_t>(row) * stride;
}

/// Copies w pixels of a source row into canvas row y at column x, clipped to the canvas.
void PutRow(CCanvas& canvas, int y, int x, const BYTE* source, int w) {
    const int width = canvas.GetCanvasWidth();
    if (y < 0 || y >= canvas.GetCanvasHeight() || x >= width || w <= 0)
        return;
    if (x < 0) {
        source += static_cast<std::size_t>(-x) * 3;
        w += x;
        x = 0;
    }
    w = std::min(w, width - x);
    if (w > 0)
        std::memcpy(CanvasRow(canvas, y) + static_cast<std::size_t>(x) * 3, source,
                    static_cast<std::size_t>(w) * 3);
}

/// The rows of a gray bitmap file image (file header, information header, table, rows), top
/// row first, into `out`; false when the image is not w x h of 8 bits.
bool GrayRows(const BYTE* block, int w, int h, std::vector<BYTE>& out) {
    auto i32 = [block](int at) {
        return static_cast<std::int32_t>(block[at] | block[at + 1] << 8 | block[at + 2] << 16 |
                                         static_cast<std::uint32_t>(block[at + 3]) << 24);
    };
    if (!block || block[0] != 'B' || block[1] != 'M' || i32(18) != w || std::abs(i32(22)) != h ||
        (block[28] | block[29] << 8) != 8)
        return false;
    const BYTE* rows = block + i32(10);
    const std::size_t stride = (static_cast<std::size_t>(w) + 3) / 4 * 4;
    out.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const int row = i32(22) < 0 ? y : h - 1 - y;
        std::memcpy(out.data() + static_cast<std::size_t>(y) * w,
                    rows + static_cast<std::size_t>(row) * stride, static_cast<std::size_t>(w));
    }
    return true;
}

/// The mini window's dictionary: the one whose entry it shows, else that of its last search.
bool MiniChoiceName(CSimpleFrm* mini, std::u16string& name) {
    CMainTextView* text = mini->GetTextPane();
    const int id =
        text && !text->IsEmpty() ? text->GetShownEntry().wDictID : mini->GetCurrentDict();
    CKTProject* project = CKTProject::GetDefaultObject();
    CKTDictionary* dict = id >= 0 ? project->GetDictionaryByDictID(static_cast<WORD>(id)) : nullptr;
    const WCHAR* found = dict ? dict->GetDictionaryName(static_cast<WORD>(id)) : nullptr;
    if (!found)
        return false;
    name = found;
    return true;
}

/// The text of the mini window's input box.
bool MiniInputText(CSimpleFrm* mini, std::u16string& text) {
    CComboBox* box = mini->GetInputBox();
    if (!box || !IsWindow(box->m_hWnd))
        return false;
    WCHAR buffer[512] = {};
    GetWindowTextW(box->m_hWnd, buffer, 511);
    text = buffer;
    return true;
}

CFrameKT* ActiveFrameKT() {
    CDictionaryApp* app = GetApp();
    return app ? dynamic_cast<CFrameKT*>(app->GetActiveFrame()) : nullptr;
}

} // namespace

void CAutoTestRunner::FailDump(const char* what, bool written) {
    CTestOptions& o = TestOptions();
    if (!o.m_nDumpFailed)
        std::fprintf(stderr, "vardelin: the screen dump %s: %s\n",
                     dump::DumpFileName(o.m_strBaseName, o.m_nDumpNumber).c_str(), what);
    // A file that could not be made is tried again at the next frame; one that took frames
    // and then failed is not opened again, which would empty it.
    o.m_nDumpFailed = written ? 2 : std::max(o.m_nDumpFailed, 1);
    o.CloseDump();
}

bool CAutoTestRunner::WriteHeader() {
    CTestOptions& o = TestOptions();
    dump::TDumpHeader header;
    header.m_nWidth = static_cast<std::uint16_t>(m_nWidth);
    header.m_nHeight = static_cast<std::uint16_t>(m_nHeight);
    header.m_nFrameCount = m_nFramesInFile;
    char build[32] = {};
    if (CDictionaryApp* app = GetApp(); app && app->GetMainFrame())
        app->GetMainFrame()->GetBuildText(build);
    header.m_strBuildText = build;
    std::uint8_t bytes[dump::kPreambleLength];
    dump::FormPreamble(header, bytes);
    if (std::fseek(o.m_pDumpFile, 0, SEEK_SET) != 0 ||
        std::fwrite(bytes, 1, sizeof bytes, o.m_pDumpFile) != sizeof bytes ||
        std::fflush(o.m_pDumpFile) != 0 || std::fseek(o.m_pDumpFile, 0, SEEK_END) != 0) {
        FailDump("its header cannot be written", true);
        return false;
    }
    return true;
}

int CAutoTestRunner::OpenDump() {
    CTestOptions& o = TestOptions();
    if (o.m_pDumpFile)
        return 1;
    if (m_nWidth <= 0 || m_nHeight <= 0 || o.m_nDumpFailed == 2)
        return 0;
    const std::string name = dump::DumpFileName(o.m_strBaseName, o.m_nDumpNumber);
    o.m_pDumpFile = std::fopen(name.c_str(), "wb");
    if (!o.m_pDumpFile) {
        FailDump("cannot be created", false);
        return 0;
    }
    return WriteHeader() ? 1 : 0;
}

int CAutoTestRunner::PrepareDump() {
    if (!m_pCanvas || m_pCanvas->IsEmpty()) {
        m_WorkBuffer.clear();
        CFrameKT* frame = ActiveFrameKT();
        if (!frame || !IsWindow(frame->m_hWnd))
            return 0;
        m_pCanvas = std::make_unique<CCanvas>();
        const int band = CTestStatusPainter().GetHeight();
        int w = 0, h = 0;
        if (TestOptions().m_nCaptureMode == 1) {
            GetWindowRect(frame->m_hWnd, &m_rcWindow);
            w = RoundUp8(m_rcWindow.right - m_rcWindow.left);
            h = m_rcWindow.bottom - m_rcWindow.top;
        } else {
            GetClientRect(frame->m_hWnd, &m_rcWindow);
            m_rcWindow.right =
                RoundUp8(m_rcWindow.right - m_rcWindow.left - GetSystemMetrics(SM_CXVSCROLL));
            RECT list{};
            if (CListerView* pane = frame->GetListPane())
                GetClientRect(pane->m_hWnd, &list);
            m_rcWindow.bottom = list.bottom - list.top;
            w = m_rcWindow.right;
            h = band + m_rcWindow.bottom;
        }
        if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF || !m_pCanvas->Create(w, h, 7)) {
            m_pCanvas.reset();
            return 0;
        }
        m_nWidth = w;
        m_nHeight = h;
        if (TestOptions().m_nCaptureMode != 1) {
            const TPaneRows list = PaneRows(frame->GetListPane());
            const TPaneRows text = PaneRows(frame->GetTextPane());
            PaintGap(band, list.m_nWidth, text.m_nWidth);
        }
    }
    return OpenDump();
}

void CAutoTestRunner::PaintGap(int band, int listWidth, int textWidth) {
    CUserSetting* setting = CUserSetting::GetInstance();
    const int w = m_pCanvas->GetCanvasWidth(), h = m_pCanvas->GetCanvasHeight();
    const RECT gap{listWidth, band, w - textWidth, h};
    if (gap.right > gap.left)
        m_pCanvas->FillRect(gap, setting->GetCustomColor(0));
    const COLORREF line = setting->GetCustomColor(1);
    m_pCanvas->DrawLineV(static_cast<short>(listWidth), static_cast<short>(band),
                         static_cast<short>(h - band), line);
    m_pCanvas->DrawLineV(static_cast<short>(w - textWidth - 1), static_cast<short>(band),
                         static_cast<short>(h - band), line);
}

void CAutoTestRunner::ComposePanes(CFrameKT* frame, int band) {
    CCanvas& canvas = *m_pCanvas;
    const int w = canvas.GetCanvasWidth();
    const int rowsP = canvas.GetCanvasHeight() - band;
    CListerView* listPane = frame->GetListPane();
    const TPaneRows list = PaneRows(listPane);
    const TPaneRows text = PaneRows(frame->GetTextPane());
    const int aside = listPane && (listPane->m_nEntryOpened || frame->IsListAside()) ? 1 : 0;
    if (aside) {
        std::vector<BYTE> white(static_cast<std::size_t>(w) * 3, 0xFF);
        for (int r = 0; r < rowsP; ++r) {
            PutRow(canvas, band + r, 0, white.data(), w);
            if (r < text.m_nHeight)
                PutRow(canvas, band + r, 0, text.Row(r), text.m_nWidth);
        }
    } else {
        if (m_nListAsideBefore || m_nPopupCopied) {
            PaintGap(band, list.m_nWidth, text.m_nWidth);
            m_nPopupCopied = 0;
        }
        for (int r = 0; r < rowsP; ++r) {
            if (r < list.m_nHeight)
                PutRow(canvas, band + r, 0, list.Row(r), list.m_nWidth);
            if (r < text.m_nHeight)
                PutRow(canvas, band + r, w - text.m_nWidth, text.Row(r), text.m_nWidth);
        }
        // A pane shorter than the frame (the window's bars took room since the first frame)
        // leaves rows that would still hold an earlier frame's pixels: they get the panes'
        // background, as the window shows nothing of the pane there either.
        const COLORREF background = CUserSetting::GetInstance()->GetCustomColor(0);
        if (list.m_nHeight < rowsP)
            canvas.FillRect(RECT{0, band + list.m_nHeight, list.m_nWidth, band + rowsP},
                            background);
        if (text.m_nHeight < rowsP)
            canvas.FillRect(RECT{w - text.m_nWidth, band + text.m_nHeight, w, band + rowsP},
                            background);
    }
    m_nListAsideBefore = aside;

    // An open pop-up is copied into the middle and outlined in every frame: the pane rows
    // written above cover the outline of the frame before.
    CDictionaryApp* app = GetApp();
    CWnd* popup = app && app->IsModalOpen() ? frame->GetView(7) : nullptr;
    const TPaneRows pop = PaneRows(popup);
    if (pop.m_nWidth > 0 && pop.m_nHeight > 0) {
        RECT outline;
        outline.left = (w - pop.m_nWidth) / 2 - 1;
        outline.right = outline.left + pop.m_nWidth + 2;
        outline.top = band + (rowsP - pop.m_nHeight) / 2 - 1;
        outline.bottom = outline.top + pop.m_nHeight + 2;
        canvas.DrawRect(outline);
        const int hh = std::min(pop.m_nHeight, rowsP), ww = std::min(pop.m_nWidth, w);
        for (int r = 0; r < hh; ++r)
            PutRow(canvas, band + (rowsP - hh) / 2 + r, (w - ww) / 2, pop.Row(r), ww);
        m_nPopupCopied = 1;
    }
}

int CAutoTestRunner::Capture() {
    // Every message posted before this frame has been handled: texts they pointed at may go.
    m_Retired.clear();
    if (!TestOptions().m_pDumpFile && !PrepareDump())
        return 0;
    if (!m_pCanvas)
        return 0;
    if (TestOptions().m_nCaptureMode == 1) {
        HDC screen = GetDC(nullptr);
        HDC dc = m_pCanvas->GetDC();
        const int w = m_rcWindow.right - m_rcWindow.left;
        for (int i = 0; dc && screen && i < m_rcWindow.bottom - m_rcWindow.top; ++i)
            BitBlt(dc, 0, i, w, 1, screen, m_rcWindow.left, m_rcWindow.bottom - 1 - i, SRCCOPY);
        if (screen)
            ReleaseDC(nullptr, screen);
        m_pCanvas->DumpImageFromDC();
    } else {
        CFrameKT* frame = ActiveFrameKT();
        const int band = CTestStatusPainter().GetHeight();
        // The band's texts are drawn with the unit's fonts, which may be read from a unit
        // that is gone by now: the loss is reported and the frame still recorded.
        KTSoftGuard(CKTProject::GetDefaultObject(), 0, [&] {
            CTestStatusPainter().Draw(m_pCanvas.get());
            return 0;
        });
        if (frame)
            ComposePanes(frame, band);
    }
    std::vector<BYTE> gray;
    if (!GrayRows(m_pCanvas->ExportGray256Data(), m_nWidth, m_nHeight, gray))
        return 1; // no gray copy: the frame is skipped
    WriteFrame(gray.data(), gray.size());
    return 1;
}

int CAutoTestRunner::WriteFrame(const BYTE* gray, std::size_t count) {
    CTestOptions& o = TestOptions();
    if (o.m_nDumpFailed == 3)
        return 0;
    if (!o.m_pDumpFile && !OpenDump())
        return 0;
    m_WorkBuffer.resize(dump::MaxRecordLength(count));
    const std::size_t length = dump::PackFrame(gray, count, m_WorkBuffer.data());
    if (o.m_nDumpBytes + static_cast<long long>(length) > o.m_nDumpLimitBytes) {
        std::fprintf(stderr,
                     "vardelin: the screen dump has reached its size limit of %lld MiB "
                     "(--dump-limit) after %u frames; the script stops here\n",
                     o.m_nDumpLimitBytes >> 20, static_cast<unsigned>(o.m_nFrameCounter));
        o.m_nDumpFailed = 3;
        o.CloseDump();
        return 0;
    }
    const off_t before = ftello(o.m_pDumpFile);
    if (std::fwrite(m_WorkBuffer.data(), 1, length, o.m_pDumpFile) != length ||
        std::fflush(o.m_pDumpFile) != 0) {
        FailDump("a frame cannot be written", true);
        // A half-written record (a full disk) is cut away, so the file ends with whole frames.
        if (before >= 0)
            ::truncate(dump::DumpFileName(o.m_strBaseName, o.m_nDumpNumber).c_str(), before);
        return 0;
    }
    o.m_nDumpBytes += static_cast<long long>(length);
    ++m_nFramesInFile;
    ++o.m_nFrameCounter;
    if (m_nFramesInFile % dump::kRollOverCheckFrames == 0 &&
        static_cast<long long>(ftello(o.m_pDumpFile)) >= m_nRollOverBytes) {
        // The closed file keeps its frame count; the next capture opens the next number.
        WriteHeader();
        o.CloseDump();
        ++o.m_nDumpNumber;
        m_nFramesInFile = 0;
    }
    return 1;
}

// ---- the status band ----

int CTestStatusPainter::GetHeight() const {
    return IsTestScreenCapture() ? kBandHeight : 0;
}

void CTestStatusPainter::Draw(CCanvas* canvas) {
    if (!canvas || canvas->IsEmpty() || !IsTestScreenCapture())
        return;
    CDictionaryApp* app = GetApp();
    CMainFrame* main = app ? app->GetMainFrame() : nullptr;
    CKTProject* project = CKTProject::GetDefaultObject();
    CUserSetting* setting = CUserSetting::GetInstance();
    const int w = canvas->GetCanvasWidth();
    const WORD fileNo = project->FileID2No(4118);
    constexpr COLORREF kBand = 0xDDDDDD, kRule = 0xAAAAAA, kBlack = 0x000000, kGray = 0xBBBBBB;

    canvas->FillRect(RECT{0, 0, w, 67}, kBand);
    for (short y : {16, 33, 50})
        canvas->DrawLineH(0, y, static_cast<short>(w), kRule);
    canvas->DrawLineV(240, 17, 17, kRule);
    canvas->DrawLineH(0, 67, static_cast<short>(w), setting->GetCustomColor(1));

    // Draws a label at the pen and leaves the pen after it.
    auto label = [&](const std::u16string& text, COLORREF colour, COLORREF background) {
        canvas->SetCurrColor(colour);
        canvas->SetBkColor(background);
        if (text.empty())
            return;
        std::vector<WORD> codes(text.begin(), text.end());
        codes.push_back(0);
        canvas->TextOutput(codes.data(), fileNo, 1);
    };
    auto onOff = [&](const std::u16string& text, bool on) {
        label(text, on ? kBlack : kGray, kBand);
    };

    CMainTextView* text = main ? main->GetTextPane() : nullptr;
    const bool shown = text && !text->IsEmpty();
    const int size = setting->GetFontSize();
    bool clip = false;
    if (OpenClipboard(nullptr)) {
        clip = CountClipboardFormats() > 0;
        CloseClipboard();
    }
    CWnd* focus = app ? app->GetFocusWnd() : nullptr;
    bool inputFocus = main && focus && focus == main->GetView(3);

    canvas->MoveCursorTo(0, 0);
    onOff(u"コピー　", text && text->HasSelection());
    onOff(u"貼付　", clip && inputFocus);
    onOff(u"配色　", false);
    onOff(u"字大　", size != 4 && shown);
    onOff(u"字小", size != 1 && shown);
    onOff(text && text->IsFullTextShown() ? u"【全文】" : u"　全文　",
          text && text->IsFullTextEntry());
    onOff(u"成熟　", text && text->CanShowIdiom() && !text->IsFullTextShown());
    onOff(u"戻る", !project->JumpHistoryIsEmpty());

    // Row 1 speaks of the window in use: in the mini window its dictionary and its input.
    auto* mini = app && app->GetMiniFrame() && app->GetActiveFrame() == app->GetMiniFrame()
                     ? dynamic_cast<CSimpleFrm*>(app->GetMiniFrame())
                     : nullptr;
    std::u16string value;
    canvas->MoveCursorTo(0, kRowHeight);
    if (mini ? MiniChoiceName(mini, value) : main && main->GetChoiceName(value))
        label(value, kBlack, kBand);
    value.clear();
    if (mini) {
        CComboBox* miniBox = mini->GetInputBox();
        inputFocus = miniBox && focus && focus->m_hWnd == miniBox->m_hWnd;
    }
    if (mini ? MiniInputText(mini, value) : main && main->GetInputText(value)) {
        // The input's colour lies behind its glyph cells only; the rest of the row keeps the band.
        const COLORREF background = inputFocus ? 0xFFFFFF : 0xCCCCCC;
        canvas->MoveCursorTo(241, kRowHeight);
        label(inputFocus ? value + u"＿" : value, kBlack, background);
    }
    value.clear();
    canvas->MoveCursorTo(0, 2 * kRowHeight);
    if (main && main->GetStatusText(value, 0))
        label(value, kBlack, kBand);

    canvas->MoveCursorTo(0, 3 * kRowHeight);
    onOff(u"［接続］　", false);
    static const char16_t* const sizes[] = {u"［文字　小　］　", u"［文字　中　］　",
                                            u"［文字　大　］　", u"［文字最大］　"};
    if (size >= 1 && size <= 4)
        label(sizes[size - 1], kBlack, kBand);
    const bool card = project->GetConnectedState() == 1 && project->ExistSDCard() == 1;
    onOff(setting->GetSearchFirst() == 0 ? u"［　本体　優先］　" : u"［カード優先］　", card);
    CComboBox* box = main ? main->GetInputBox() : nullptr;
    onOff(u"［履歴］　", box && SendMessageW(box->m_hWnd, CB_GETCOUNT, 0, 0) > 0);
    onOff(u"［カードの著作権］", card);
    // The example-order bar is never shown as a window, so its choices add nothing here.
    canvas->SetCurrColor(setting->GetCustomColor(1));
    canvas->SetBkColor(setting->GetCustomColor(0));
}

} // namespace desk
