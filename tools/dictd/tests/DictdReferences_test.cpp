// The references of a converted dictionary: "{word}" jumps and multi-jump lists with the
// built file's address widths, words that name nothing, lines at the length limit, example
// references, the headword's style pair, sound marks, web-address lines, picture lines; the
// common-word ranking; the pictures as their encoders' decoders read them back.
#include "tools/DictdExamples.h"
#include "tools/DictdMarkup.h"
#include "tools/DictdPictures.h"
#include "tools/DictdReferences.h"

#include "KTCommon/DictDataLayout.h"

#include <gif_lib.h>
#include <jpeglib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace tools::dictd;
using tools::dictbuild::TSourceLine;

namespace {

/// Display digits of a text written with '0'-'9' and 'A'-'F'.
std::u16string D(std::string_view hex) {
    std::u16string out;
    for (char c : hex)
        out.push_back(static_cast<char16_t>(c <= '9' ? 148 + (c - '0') : 158 + (c - 'A')));
    return out;
}

/// A converted source of `entries` entries (entry e's head "Word<e> \x\, n.") and its Latin
/// list; entries 1, 2 and 3 are all "bank".
TConverted Sample(std::size_t entries) {
    TConverted c;
    for (std::size_t e = 0; e < entries; ++e) {
        tools::dictbuild::TSourceEntry entry;
        const std::string word = e >= 1 && e <= 3 ? "bank" : "word" + std::to_string(e);
        std::u16string head(word.begin(), word.end());
        head[0] = static_cast<char16_t>(head[0] - u'a' + u'A');
        entry.lines.push_back({kTagHead, head + u" \\x\\, n."});
        c.source.entries.push_back(entry);
        c.latin.push_back({word, static_cast<std::uint32_t>(e)});
    }
    return c;
}

std::u16string Ascii16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

/// Words ("xxxx") filling `codes` codes.
std::string Filler(std::size_t codes) {
    std::string out;
    while (out.size() + 5 <= codes)
        out += out.empty() ? "xxxx" : " xxxx";
    return out;
}

/// The paragraph that starts at line l: the line and the continued lines after it, joined.
std::u16string Paragraph(const std::vector<TSourceLine>& lines, std::size_t l) {
    std::u16string text = lines[l].text;
    while (++l < lines.size() && lines[l].wTag == kTagContinued)
        text += lines[l].text;
    return text;
}

} // namespace

TEST(DictdReferences, DisplayDigits) {
    EXPECT_EQ(DisplayDigits(0x1A2F, 4), D("1A2F"));
    EXPECT_EQ(DisplayDigits(7, 3), D("007"));
    EXPECT_EQ(DisplayDigits(1234, 8, 10), D("00001234"));
    EXPECT_EQ(DisplayDigits(0x123, 2), D("23")) << "only the low digits fit";
}

TEST(DictdReferences, JumpsMultiJumpsAndWordsThatNameNothing) {
    TConverted c = Sample(20); // 20 entries: 2 entry digits; at most 3 lines: 1 line digit
    c.source.entries[0].lines.push_back(
        {kTagSense, u"1. See {Word5} and {bank}, not {nothing here}; {Word6"});
    c.source.entries[0].lines.push_back({kTagText, u"{WORD7}."});
    c.source.entries[0].lines.push_back({kTagSource, u"[{word8}]"}); // a source note: no jump
    const TReferenceCounts n = AddReferences(c, {});
    const auto& lines = c.source.entries[0].lines;
    // Braces are mark-up: a word naming nothing, a brace without its pair and a source note's
    // braced word are shown without them.
    EXPECT_EQ(lines[1].text, u"1. See \xFF54Word5\xFF55" + D("050") +
                                 u" and \xFF54"
                                 u"bank\xFF55\xFF59" +
                                 D("010020030") + u"\xFF5A, not nothing here; Word6");
    EXPECT_EQ(lines[2].text, u"\xFF54WORD7\xFF55" + D("070") + u".");
    EXPECT_EQ(lines[3].text, u"[word8]");
    EXPECT_EQ(n.jumps, 2u);
    EXPECT_EQ(n.multiJumps, 1u);
    EXPECT_EQ(n.unresolved, 1u);
}

TEST(DictdReferences, PhraseLinesJumpAndHeadLinesShowTheirWordsWithoutBraces) {
    TConverted c = Sample(20);
    auto& lines = c.source.entries[0].lines;
    lines[0].text = u"Word0 \\x\\, v. t. [imp. {Worded}; p. pr. {Wording} {x]";
    lines.push_back({kTagPhrase, u"{Word9} (Zool.), a moth. See {Word5}, {Gone}."});
    lines.push_back({kTagPhrase, u"{To word it}, to say. See {bank}. "});
    lines.push_back({kTagContinued, u"rest, see {Word6}."});
    lines.push_back({kTagHead, u"{Word3} another head"});
    AddReferences(c, {});
    EXPECT_EQ(lines[0].text, u"\xFF02Word0\xFF03 \\x\\, v. t. [imp. Worded; p. pr. Wording x]");
    // A phrase line's references are jumps, its own phrase one when it names an entry; braced
    // words that name nothing lose their braces.
    EXPECT_EQ(lines[1].text, u"\xFF54Word9\xFF55" + D("090") +
                                 u" (Zool.), a moth. See \xFF54Word5\xFF55" + D("050") +
                                 u", Gone.");
    // A phrase and its continued rest are one paragraph, which now fits one line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].text, u"To word it, to say. See \xFF54"
                             u"bank\xFF55\xFF59" +
                                 D("010020030") + u"\xFF5A. rest, see \xFF54Word6\xFF55" +
                                 D("060") + u".");
    EXPECT_EQ(lines[3].text, u"Word3 another head");
}

TEST(DictdReferences, AParagraphIsCutAnewAroundItsReferences) {
    TConverted c = Sample(5); // entries 1-3 are "bank"
    // A sense cut into two lines whose multi-jumps make it three, a quotation whose first line
    // and rest both name entries, and a phrase that a headword record points at.
    const std::string text =
        "Word0 \\x\\, n.\n1. " + Filler(480) + " {bank} {bank} {bank} " + Filler(470) +
        " {bank} {bank}.\n\n{Word4} begins it, " + Filler(500) +
        " and {Word0} ends it. --Author\n\n{To go on} at {Word4}, to keep on.\n";
    c.source.entries[0].lines = EntryLines(text, ETextStyle::Paragraphs);
    AddLayoutMarkup(c.source);
    c.latin.push_back({"to go on", 0});
    PointAtPhraseLines(c);
    const std::vector<TSourceLine> before = c.source.entries[0].lines;
    const auto at = [](const std::vector<TSourceLine>& lines, std::uint16_t tag) {
        return static_cast<std::size_t>(
            std::find_if(lines.begin(), lines.end(),
                         [&](const TSourceLine& l) { return l.wTag == tag; }) -
            lines.begin());
    };
    ASSERT_LT(at(before, kTagPhrase), before.size());
    ASSERT_EQ(before[at(before, kTagSense) + 2].wTag, kTagExampleBegin) << "a sense of two lines";
    EXPECT_EQ(c.latin.back().line, at(before, kTagPhrase));
    TLineMoves moves;
    AddReferences(c, {}, &moves);
    const std::vector<TSourceLine>& lines = c.source.entries[0].lines;

    // Every line fits its tag's length (a sense with its prefix fits a laid-out line), holds
    // no brace, and every jump is whole on its line: label, end code and address.
    for (const TSourceLine& l : lines) {
        EXPECT_LE(l.text.size(), MaxLineCodes(l.wTag));
        EXPECT_EQ(l.text.find_first_of(u"{}"), std::u16string::npos)
            << tools::dictbuild::SourceTextOf(l.text);
        for (std::size_t j = l.text.find(u'\xFF54'); j != std::u16string::npos;
             j = l.text.find(u'\xFF54', j + 1)) {
            const std::size_t end = l.text.find(u'\xFF55', j);
            ASSERT_NE(end, std::u16string::npos);
            EXPECT_TRUE(
                end + 1 < l.text.size() &&
                (l.text[end + 1] == 0xFF59 || (l.text[end + 1] >= 148 && l.text[end + 1] <= 163)));
        }
    }
    const std::size_t sense = at(lines, kTagSense);
    ASSERT_EQ(lines[sense + 2].wTag, kTagContinued) << "the sense takes three lines now";
    const std::u16string multi = u"\xFF54"
                                 u"bank\xFF55\xFF59" +
                                 D("102030") + u"\xFF5A";
    std::u16string expected = u"1. " + Ascii16(Filler(480)) + u" " + multi + u" " + multi + u" " +
                              multi + u" " + Ascii16(Filler(470)) + u" " + multi + u" " + multi +
                              u". \xFF56\u25B8"
                              u"ex.\xFF57" +
                              D("0") + DisplayDigits(at(lines, kTagExampleBegin), 1);
    EXPECT_EQ(Paragraph(lines, sense), expected);
    // The quotation's first line gets its jump as its rest does.
    const std::size_t quotation = at(lines, kTagExample);
    EXPECT_EQ(lines[quotation].text.rfind(u"\xFF54Word4\xFF55" + D("40") + u" begins it", 0), 0u);
    EXPECT_NE(Paragraph(lines, quotation).find(u"\xFF54Word0\xFF55" + D("01") + u" ends it"),
              std::u16string::npos);
    // The line before the example block refers to the block's begin line where it now is.
    EXPECT_EQ(lines[quotation - 1].wTag, kTagExampleBegin);
    const std::u16string& last = lines[quotation - 2].text;
    EXPECT_EQ(last.substr(last.size() - 2), D("0") + DisplayDigits(quotation - 1, 1));
    // The lines after the sense moved down; the moves say where, and the phrase's headword
    // record follows its line.
    const std::size_t phrase = at(lines, kTagPhrase);
    EXPECT_EQ(phrase, at(before, kTagPhrase) + 1);
    EXPECT_EQ(moves(0, static_cast<std::uint16_t>(at(before, kTagPhrase))), phrase);
    EXPECT_EQ(moves(0, static_cast<std::uint16_t>(at(before, kTagExample))), quotation);
    EXPECT_EQ(c.latin.back().line, phrase);
    EXPECT_EQ(moves(1, 0), 0);
}

TEST(DictdReferences, ExampleReferencesHeadwordStyleSoundsWebAndPictures) {
    TConverted c = Sample(4);
    c.source.rules = LayoutRules();
    auto& lines = c.source.entries[0].lines;
    lines.push_back({kTagSense, u"1. A sense."});
    lines.push_back({kTagExampleBegin, u""});
    lines.push_back({kTagExample, u"A quotation. --Author"});
    lines.push_back({kTagExampleEnd, u""});
    TReferenceOptions o;
    o.soundWords = {{"word0", 1234}, {"bank", 7}, {"aaa", 9}};
    c.latin.push_back({"aaa", 1}); // entry 1 is "bank" and "aaa": the lower number, bank's
    o.pictures = {{"word0", 3}};
    o.inlinePictures = {{"word0", 1}, {"nothing", 2}};
    o.urlEvery = 2; // the 2nd and 4th entries with a Latin word
    const TReferenceCounts n = AddReferences(c, o);
    // Entry 0: 4 entries (1 digit), 7 lines after the picture lines (1 digit).
    EXPECT_EQ(lines[0].text,
              u"\xFF02Word0\xFF03 \\x\\, n. \xFF62" + D("00001234") + u"\u266A\xFF63");
    // The in-line picture in brackets at the end of the first text line, before its example
    // reference.
    EXPECT_EQ(lines[1].text, u"1. A sense. (\xFF5E" + D("0001") +
                                 u"\xFF5F) \xFF56\u25B8"
                                 u"ex.\xFF57" +
                                 D("02"));
    ASSERT_EQ(lines.size(), 7u);
    const std::u16string picture = u"\xFF5E" + D("060003") + u"\xFF5F";
    EXPECT_EQ(lines[5].wTag, kTagPicture);
    EXPECT_EQ(lines[5].text, picture);
    EXPECT_EQ(lines[6].wTag, kTagJumpPicture);
    EXPECT_EQ(lines[6].text, picture);
    // Entry 1 ("bank", the 2nd entry with a word): a sound mark and a web-address line.
    const auto& bank = c.source.entries[1].lines;
    EXPECT_EQ(bank[0].text, u"\xFF02"
                            u"Bank\xFF03 \\x\\, n. \xFF62" +
                                D("00000007") + u"\u266A\xFF63");
    ASSERT_EQ(bank.size(), 2u);
    EXPECT_EQ(bank[1].text, u"\xFF66" + D("1004") + u"Web:\xFF67 \xFF20" + D("00000000") +
                                u"Wiktionary: bank\xFF21");
    ASSERT_EQ(c.source.urls.size(), 2u);
    EXPECT_EQ(c.source.urls[0], u"https://en.wiktionary.org/wiki/bank");
    EXPECT_EQ(n.examples, 1u);
    EXPECT_EQ(n.sounds, 4u); // word0 and the three entries of "bank"
    EXPECT_EQ(n.urls, 2u);
    EXPECT_EQ(n.pictures, 1u);
    EXPECT_EQ(n.inlinePictures, 1u);
    // The picture lines have rules: a picture line and a jump-picture line.
    ASSERT_GT(c.source.rules.rules.size(), kTagJumpPicture);
    EXPECT_EQ(c.source.rules.rules[kTagPicture].dwAttr & 0x10u, 0x10u);
    EXPECT_EQ(c.source.rules.rules[kTagJumpPicture].dwAttr & 0x80000000u, 0x80000000u);
    // What the builder makes of it.
    tools::dictbuild::ByteVector file;
    std::string error;
    EXPECT_TRUE(tools::dictbuild::BuildDictFile(c.source, file, error)) << error;
}

TEST(DictdReferences, CommonWordsAmongTheHeadwords) {
    TConverted c;
    c.source.entries.resize(1);
    c.source.entries[0].lines.push_back({kTagText, u"apple bank BANK, cherry bank-apple date x9"});
    c.latin = {{"apple", 0}, {"bank", 0}, {"cherry", 0}, {"date", 0}, {"x", 0}};
    // bank 3, apple 2, then cherry and date once each (alphabetical); "x9" is "x" once.
    EXPECT_EQ(CommonWords(c, 3, {}), (std::vector<std::string>{"bank", "apple", "cherry"}));
    EXPECT_EQ(CommonWords(c, 5, {"date", "apple", "fig"}),
              (std::vector<std::string>{"apple", "date"}));
    std::map<std::string, std::uint32_t> words;
    std::string error;
    EXPECT_TRUE(ParseWordNumbers("bank\t0\napple\t1\n", words, error));
    EXPECT_EQ(words.at("apple"), 1u);
    EXPECT_FALSE(ParseWordNumbers("bank\t0\napple 1\n", words, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

TEST(DictdPictures, DecodeToTheShapesDrawn) {
    for (const TDrawnPicture& p : DemoPictures()) {
        SCOPED_TRACE(p.word);
        const std::vector<std::uint8_t> bytes = DrawPicture(p, 64);
        ASSERT_FALSE(bytes.empty());
        // Decoded by the libraries' own decoders: the middle pixel is the shape's, the corner
        // is white.
        std::vector<std::uint8_t> rgb;
        int w = 0, h = 0;
        if (p.gif) {
            ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "GIF8");
            struct TReader {
                const std::vector<std::uint8_t>* b;
                std::size_t at = 0;
            } reader{&bytes};
            int err = 0;
            GifFileType* gif = DGifOpen(
                &reader,
                [](GifFileType* g, GifByteType* out, int n) {
                    auto* r = static_cast<TReader*>(g->UserData);
                    const int k = static_cast<int>(std::min<std::size_t>(n, r->b->size() - r->at));
                    std::copy_n(r->b->data() + r->at, k, out);
                    r->at += static_cast<std::size_t>(k);
                    return k;
                },
                &err);
            ASSERT_NE(gif, nullptr);
            ASSERT_EQ(DGifSlurp(gif), GIF_OK);
            w = gif->SWidth;
            h = gif->SHeight;
            const ColorMapObject* map = gif->SColorMap;
            for (int i = 0; i < w * h; ++i) {
                const GifColorType c = map->Colors[gif->SavedImages[0].RasterBits[i]];
                rgb.insert(rgb.end(), {c.Red, c.Green, c.Blue});
            }
            DGifCloseFile(gif, &err);
        } else {
            jpeg_decompress_struct cinfo{};
            jpeg_error_mgr jerr{};
            cinfo.err = jpeg_std_error(&jerr);
            jpeg_create_decompress(&cinfo);
            jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
            ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
            jpeg_start_decompress(&cinfo);
            w = static_cast<int>(cinfo.output_width);
            h = static_cast<int>(cinfo.output_height);
            rgb.resize(static_cast<std::size_t>(w) * h * 3);
            while (cinfo.output_scanline < cinfo.output_height) {
                JSAMPROW row = rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * w * 3;
                jpeg_read_scanlines(&cinfo, &row, 1);
            }
            jpeg_finish_decompress(&cinfo);
            jpeg_destroy_decompress(&cinfo);
        }
        ASSERT_EQ(w, 64);
        ASSERT_EQ(h, 64);
        const std::uint8_t* mid = &rgb[(32 * 64 + 32) * 3];
        EXPECT_LT(std::min({mid[0], mid[1], mid[2]}), 200) << "coloured in the middle";
        EXPECT_GT(rgb[0], 240);
        EXPECT_GT(rgb[2], 240);
    }
}

TEST(DictdPictures, InlinePicturesAreTheShapesInOneBit) {
    for (const TDrawnPicture& p : DemoPictures()) {
        const tools::dictbuild::TSourcePicture pic = DrawInlinePicture(p.word, kInlinePictureSize);
        ASSERT_EQ(pic.wWidth, kInlinePictureSize) << p.word;
        ASSERT_EQ(pic.wHeight, kInlinePictureSize) << p.word;
        const std::size_t pitch = (kInlinePictureSize + 7) / 8, mid = kInlinePictureSize / 2;
        ASSERT_EQ(pic.rows.size(), pitch * kInlinePictureSize);
        EXPECT_TRUE(pic.rows[mid * pitch + mid / 8] & (0x80 >> (mid % 8))) << p.word;
        EXPECT_FALSE(pic.rows[0] & 0x80) << p.word;
    }
}

TEST(DictdPictures, FilesAndTheirDescription) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dictd-pictures-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::map<std::string, std::uint32_t> words;
    std::string error;
    ASSERT_TRUE(WriteDemoPictures(dir.string(), words, error)) << error;
    EXPECT_EQ(words.at("circle"), 1u);
    EXPECT_EQ(words.at("star"), 4u);
    EXPECT_TRUE(std::filesystem::exists(dir / "circle-96.jpg"));
    EXPECT_TRUE(std::filesystem::exists(dir / "star-288.gif"));
    std::ifstream in(dir / "pictures.desc");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "widths 4 6 4");
    std::getline(in, first);
    EXPECT_EQ(first, "small 1 60 60 circle-96.jpg") << "sizes in hexadecimal";
    std::filesystem::remove_all(dir);
}
