// vardelin-entry list: types the input into a dictionary as the program does
// (SetActivedDict in the automatic test mode, so the search runs at once),
// ends the search on the list model (OnSearchEnd with a page of lines) and
// prints every cached line's drawn columns with their left edges, then the
// row of the best match. With --png the page is drawn through the model's
// DispListPage on a white canvas and written as an 8-bit RGB PNG.
#include "entry_list.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/DataMng.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTListViewDataMng.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"
#include "cli/FileIo.h"
#include "customdict/SearchText.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kCanvasWidth = 360;

} // namespace

bool WritePng(const std::string& path, CCanvas& canvas) {
    const int width = canvas.GetCanvasWidth(), height = canvas.GetCanvasHeight();
    std::vector<png_byte> rgb;
    rgb.reserve(static_cast<std::size_t>(width * height * 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = canvas.GetLCD()->GetPixel(x, y);
            rgb.push_back(png_byte(c & 0xFF));
            rgb.push_back(png_byte(c >> 8 & 0xFF));
            rgb.push_back(png_byte(c >> 16 & 0xFF));
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // Encoded in memory (first the size, then the bytes) and written by the shared output
    // writer, so a failure names the system's reason and leaves what was at the path.
    png_alloc_size_t size = 0;
    std::vector<png_byte> png;
    bool encoded = png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    if (encoded) {
        png.resize(size);
        encoded = png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr);
    }
    if (!encoded) {
        tools::files::FileError(kEntryName, path, "the PNG encoder failed");
        return false;
    }
    return tools::files::WriteOutputOrSay(kEntryName, path, png.data(), size);
}

namespace {

/// Types the input into the dictionary and ends the search with a page of lines; the list
/// model, or null (with a message) when it has no list or finds nothing.
CKTListViewDataMng* Search(CKTProject* project, unsigned dict, const std::string& text, int page,
                           int* firstRow) {
    // Typed text reaches the engine as the program hands it on: the input box's UTF-16 (from
    // which the engine's input analysis tells kana, kanji and Latin apart), normalised as the
    // program's frames do before every search.
    std::u16string input = Utf16Of(text);
    input.resize(static_cast<std::size_t>(NormaliseSearchText(input.data())));
    project->SetActivedDict(static_cast<WORD>(dict), input.c_str(), 0);
    CKTListViewDataMng* model = project->GetActivedListDataMng();
    // Damaged data recorded for the dictionary (its configuration, a table every search
    // reads) is why a search finds nothing there, or why there is no list at all.
    const std::string fault = project->GetDataFault(static_cast<WORD>(dict));
    auto damaged = [&] {
        std::fprintf(stderr,
                     "%s: dictionary 0x%04X cannot be searched, the unit's data is damaged: %s\n",
                     kEntryName, dict, fault.c_str());
    };
    if (!model) {
        if (!fault.empty())
            damaged();
        else
            std::fprintf(stderr, "%s: dictionary 0x%04X has no list\n", kEntryName, dict);
        return nullptr;
    }
    int count = 0;
    model->OnSearchEnd(firstRow, &count, page);
    if (count == 0) {
        // The search finds nothing in a dictionary file cut short; say so rather than
        // "nothing found", which would read as a word missing from a whole dictionary.
        CKTFileCache* files = project->GetFileCacheApp();
        const WORD id = static_cast<WORD>(dict);
        const WORD fileNo =
            files && !project->IsUserCustomDictID(id) ? files->FileID2No(id) : WORD(0xFFFF);
        if (fileNo != 0xFFFF && CDataMng::GetDefaultObject(project)->IsDictDataCut(fileNo))
            std::fprintf(stderr, "%s: the data file of dictionary 0x%04X is cut short\n", kEntryName,
                         dict);
        else if (model->IsReadFailed())
            std::fprintf(stderr, "%s: the data file of dictionary 0x%04X is damaged: %s\n", kEntryName,
                         dict, model->GetReadFault().c_str());
        else if (!fault.empty())
            damaged();
        else
            std::fprintf(stderr, "%s: nothing found for \"%s\"\n", kEntryName, text.c_str());
        return nullptr;
    }
    return model;
}

} // namespace

bool EntryOfHeadword(CKTProject* project, unsigned dict, const std::string& headword,
                     unsigned long* entry) {
    int best = 0;
    CKTListViewDataMng* model = Search(project, dict, headword, 10, &best);
    if (!model)
        return false;
    // The first line whose head is the word (the list may put other entries first, such as
    // one whose inflected forms name it); else the best line.
    auto lower = [](WORD c) { return c >= u'A' && c <= u'Z' ? WORD(c - u'A' + u'a') : c; };
    const std::u16string word = Utf16Of(headword);
    const TKTListUnit* found = nullptr;
    for (int i = model->GetFirstLine(); !found && i <= model->GetLastLine(); ++i) {
        const TKTListUnit* unit = model->GetBuiltUnit(i);
        if (!unit)
            break;
        const std::basic_string<WORD>& head = unit->Columns[0];
        std::size_t k = 0;
        while (k < word.size() && k < head.size() &&
               lower(head[k] == 1 ? WORD(u' ') : head[k]) == lower(word[k]))
            ++k;
        if (k == word.size() &&
            (k == head.size() || head[k] == 1 || head[k] == u'\\' || head[k] == u','))
            found = unit;
    }
    if (!found)
        found = model->GetBuiltUnit(best);
    if (!found)
        return false;
    *entry = found->EntryInfo.dwEntryNo;
    return true;
}

int ListCommand(CKTProject* project, const TListOptions& o) {
    int firstRow = 0;
    CKTListViewDataMng* model = Search(project, o.dict, o.input, o.page, &firstRow);
    if (!model)
        return 1;
    CUserSetting* user = project->GetUserSetting();
    const int h = user ? user->GetFontHeight() : 16;
    for (int i = model->GetFirstLine(); i <= model->GetLastLine(); ++i) {
        const TKTListUnit* unit = model->GetBuiltUnit(i);
        if (!unit)
            break;
        int edges[4];
        model->ColumnEdges(*unit, h, edges);
        std::printf("%d", i);
        for (int c = 0; c < 4; ++c)
            if (edges[c] >= 0)
                std::printf("\t%d:%s", edges[c], LineText(unit->Columns[c].c_str()).c_str());
        std::printf("\n");
    }
    std::printf("best\t%d\n", firstRow);
    if (model->IsReadFailed()) {
        // The rows printed are those before it; the list is not whole.
        std::fprintf(stderr,
                     "%s: the data file of dictionary 0x%04X is damaged: the list ends at a "
                     "line that cannot be read (%s)\n",
                     kEntryName, o.dict, model->GetReadFault().c_str());
        return 1;
    }
    if (o.png.empty())
        return 0;
    const int lineHeight = h + 4;
    CCanvas canvas;
    if (canvas.Create(kCanvasWidth, o.page * lineHeight + 2, 7) != 1) {
        std::fprintf(stderr, "%s: no canvas\n", kEntryName);
        return 1;
    }
    canvas.SetBkColor(0xFFFFFF);
    canvas.SetCurrColor(0x000000);
    canvas.ClearScreen();
    model->DispListPage(&canvas, 0, 1, static_cast<unsigned short>(o.page),
                        static_cast<unsigned short>(lineHeight));
    return WritePng(o.png, canvas) ? 0 : 1;
}
