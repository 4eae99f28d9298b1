// The readable description of an outline font, one statement a line:
//
//   face ID                      starts a face; the statements below apply to it
//   version MAJOR.MINOR.PATCH    format version of the information block
//   codepage N | threshold N | attributes N | companion ID | first-glyph N
//   hinting                      kind 2 records may be hinted
//   fixed-cell                   glyphs are placed in a fixed-width cell
//   weights W1 W2 W3             default stroke weights of every size
//   metrics KEY=VALUE ...        units ascent descent line1 thickness line2
//                                box=XMIN,YMIN,XMAX,YMAX substitute extra-advance
//   no-metrics | no-directory
//   units-per-em N | outline-unit N
//   glyph INDEX CODE:X,Y ...     a glyph record of component references
//   outline INDEX X,Y X,Y~ / ... an outline record (kind 2); "~" marks a control
//                                point, "/" starts the next contour
//   records KIND                 the face's outlines are written as points (kind
//                                2), segments (4), compact (8), compact-pad (12)
//                                or parts (compact open strokes)
//   composite INDEX GLYPH[@DX,DY] ...  a composite record (kind 32) of glyphs,
//                                with offsets in 1/256 pixel
//   composite-glyph INDEX GLYPH[@DX,DY] ...  an "RCDT" composite glyph of glyph
//                                records, offsets in design units
//   glyph-data TAG INDEX BYTE ...  a glyph's record of a per-glyph table: RCDT,
//                                GBLT, MHNT, BOXE or LCHT (LCHT's glyph range
//                                spans the glyphs given)
//   tuning-size Y X              a size of the bitmap tuning table (+128: gray)
//   tuning INDEX BYTE ...        a glyph's tuning record (its size sections)
//   gray-map V0,...,V15          the "EBGM" gray map
//   gray-bitmap FORMAT SIZE GLYPH ROW/ROW/...  an embedded gray image, each ROW
//                                hex digits (one 4-bit pixel each); FORMAT is
//                                indexed, by-glyph or compressed
//   patch Y X GLYPH BYTE ...     glyph patch data at size (Y, X)
//   map CODE=GLYPH ...           segment character map entries
//   table TAG ITEM ...           a table: its tag, then u8:N u16:N u32:N pad:N
//   truetype PATH FIRST COUNT    glyphs FIRST.. of a TrueType font
//
// Numbers may be decimal or 0x-hex; "#" starts a comment.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "tools/OutlineFontBuilder.h"

namespace tools {

namespace {

// Parses a whole word as a number with strtoll base 0, so "42" is decimal, "0x2A" is hex, and a
// leading zero makes the word octal ("010" gives 8).
bool Number(const std::string& text, std::int64_t* value) {
    // An empty word must be refused here: strtoll would leave end on the terminator and the check
    // below would accept it as 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 0);
    // The word counts as a number only when every character was consumed, so "12x" fails while
    // "0x1F" gives 31.
    return end != nullptr && *end == '\0';
}

// Splits on one separator character with getline. Empty fields between separators are kept ("1,,2"
// gives three parts). A trailing separator adds no empty part ("1,2," gives two). Empty text gives
// no parts.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    return parts;
}

// Accepts exactly two numeric fields, as in "3,-4". Because of how Split treats a trailing
// separator, "3,4," also passes.
bool Pair(const std::string& text, std::int64_t* a, std::int64_t* b) {
    const auto parts = Split(text, ',');
    return parts.size() == 2 && Number(parts[0], a) && Number(parts[1], b);
}

// Bytes of a statement from word first on; false when one is not a number 0-255.
bool Bytes(const std::vector<std::string>& w, std::size_t first, ByteVector* out) {
    // Appends to out without clearing it. A word past the end of w adds nothing and returns true.
    // On a bad word, the bytes already pushed stay in out.
    for (std::size_t i = first; i < w.size(); ++i) {
        std::int64_t v;
        if (!Number(w[i], &v) || v < 0 || v > 255)
            return false;
        out->push_back(std::uint8_t(v));
    }
    return true;
}

// The per-glyph tables a face's statements collect, written when it ends.
struct TFaceTables {
    // Indexed by composite glyph index. Indexes never given stay empty optionals.
    std::vector<std::optional<std::vector<TCompositeGlyphPart>>> composites;
    // Keyed by the tag word. std::map iterates alphabetically, so AddTo emits the tables in the
    // order BOXE, GBLT, LCHT, MHNT, RCDT.
    std::map<std::string, std::vector<std::optional<ByteVector>>> glyphData;
    // Kept in statement order, and duplicates are kept as well.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tuningSizes;
    std::vector<std::optional<ByteVector>> tuning;
    std::vector<std::uint8_t> grayMap;
    // Keyed by (size, format), so every gray-bitmap statement with the same size and format adds
    // its image to one shared strike.
    std::map<std::pair<std::uint32_t, int>, TGrayStrike> strikes;
    // Outer key is the (Y, X) size and the inner key is the glyph. A repeated glyph at the same
    // size replaces the earlier bytes.
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::map<std::uint16_t, ByteVector>> patches;

    // Grows the list with empty optionals up to index. A later Store at the same index replaces
    // the earlier value.
    template <class T>
    static void Store(std::vector<std::optional<T>>& list, std::size_t index, T value) {
        if (list.size() <= index)
            list.resize(index + 1);
        list[index] = std::move(value);
    }

    // Handles only the statements the parser routes here. On a malformed statement it returns
    // false with a usage line in why. Any other key falls through and returns true.
    bool Statement(const std::vector<std::string>& w, std::string* why) {
        const std::string& key = w[0];
        std::int64_t a = 0, b = 0, c = 0;
        if (key == "composite-glyph") {
            if (w.size() < 3 || !Number(w[1], &a) || a < 0 || a > 0xFFFF) {
                *why = "composite-glyph INDEX GLYPH[@DX,DY] ...";
                return false;
            }
            std::vector<TCompositeGlyphPart> parts;
            for (std::size_t i = 2; i < w.size(); ++i) {
                const auto at = w[i].find('@');
                std::int64_t glyph, dx = 0, dy = 0;
                // With no '@', find returns npos and substr(0, npos) takes the whole word. Glyph
                // and offsets are not range-checked here.
                if (!Number(w[i].substr(0, at), &glyph) ||
                    (at != std::string::npos && !Pair(w[i].substr(at + 1), &dx, &dy))) {
                    *why = "composite-glyph entries are GLYPH or GLYPH@DX,DY";
                    return false;
                }
                // The casts keep the low bits, so a glyph written as 70000 is stored as 4464.
                parts.push_back({std::uint16_t(glyph), std::int16_t(dx), std::int16_t(dy)});
            }
            Store(composites, std::size_t(a), std::move(parts));
        } else if (key == "glyph-data") {
            // The tag must be one of these five exactly; case matters.
            static const char* const kTags[] = {"RCDT", "GBLT", "MHNT", "BOXE", "LCHT"};
            ByteVector bytes;
            if (w.size() < 3 ||
                std::find(std::begin(kTags), std::end(kTags), w[1]) == std::end(kTags) ||
                !Number(w[2], &a) || a < 0 || a > 0xFFFF || !Bytes(w, 3, &bytes)) {
                *why = "glyph-data RCDT|GBLT|MHNT|BOXE|LCHT INDEX BYTE ...";
                return false;
            }
            // glyphData[w[1]] creates the tag's list on its first statement.
            Store(glyphData[w[1]], std::size_t(a), std::move(bytes));
        } else if (key == "tuning-size") {
            // Needs exactly two numbers. No range check is made before the cast to 32 bits.
            if (w.size() != 3 || !Number(w[1], &a) || !Number(w[2], &b)) {
                *why = "tuning-size Y X";
                return false;
            }
            tuningSizes.emplace_back(std::uint32_t(a), std::uint32_t(b));
        } else if (key == "tuning") {
            ByteVector bytes;
            // The index bound 0xFFBF is the same bound the glyph statement puts on its offset from
            // the first glyph.
            if (w.size() < 2 || !Number(w[1], &a) || a < 0 || a > 0xFFBF || !Bytes(w, 2, &bytes)) {
                *why = "tuning INDEX BYTE ...";
                return false;
            }
            Store(tuning, std::size_t(a), std::move(bytes));
        } else if (key == "gray-map") {
            // Expects a single comma-separated word. Any other word count gives no parts, so the
            // count check below fails.
            const auto parts = w.size() == 2 ? Split(w[1], ',') : std::vector<std::string>{};
            // Cleared first, so a second gray-map statement replaces the earlier map rather than
            // extending it.
            grayMap.clear();
            // Stops at the first value that is not a number from 0 to 255. The length check then
            // rejects the statement, as it does for 15 or 17 values.
            for (const std::string& p : parts) {
                if (!Number(p, &a) || a < 0 || a > 255)
                    break;
                grayMap.push_back(std::uint8_t(a));
            }
            if (grayMap.size() != 16) {
                *why = "gray-map needs 16 values 0-255";
                return false;
            }
        } else if (key == "gray-bitmap") {
            static const std::pair<const char*, TStrikeFormat> kFormats[] = {
                {"indexed", TStrikeFormat::Indexed},
                {"by-glyph", TStrikeFormat::ByGlyph},
                {"compressed", TStrikeFormat::Compressed}};
            // Requires exactly five words. Any other count is treated like an unknown format name.
            const auto* format = w.size() == 5
                                     ? std::find_if(std::begin(kFormats), std::end(kFormats),
                                                    [&](const auto& f) { return w[1] == f.first; })
                                     : std::end(kFormats);
            if (format == std::end(kFormats) || !Number(w[2], &a) || a < 1 || a > 255 ||
                !Number(w[3], &b) || b < 0 || b > 0xFFFF) {
                *why = "gray-bitmap indexed|by-glyph|compressed SIZE GLYPH ROW/ROW/...";
                return false;
            }
            TGrayImage image;
            image.glyph = std::uint32_t(b);
            // Rows are separated by "/" and each character of a row is one pixel, so "0F/F0" is
            // two rows of two pixels.
            for (const std::string& row : Split(w[4], '/')) {
                std::vector<std::uint8_t> pixels;
                for (char ch : row) {
                    // Each character is parsed on its own with strtol base 16, so 'f' gives 15. A
                    // non-hex character converts nothing and leaves end on itself, which fails the
                    // check below.
                    const std::string digit(1, ch);
                    char* end = nullptr;
                    const long v = std::strtol(digit.c_str(), &end, 16);
                    if (end == nullptr || *end != '\0') {
                        *why = "gray-bitmap rows are hex digits";
                        return false;
                    }
                    pixels.push_back(std::uint8_t(v));
                }
                image.rows.push_back(std::move(pixels));
            }
            // operator[] creates the strike on its first image. Writing size and format again on
            // later images sets the same values.
            TGrayStrike& strike = strikes[{std::uint32_t(a), int(format->second)}];
            strike.size = std::uint32_t(a);
            strike.format = format->second;
            // Images keep statement order within their strike.
            strike.images.push_back(std::move(image));
        } else if (key == "patch") {
            ByteVector bytes;
            // Y, X and GLYPH must each be 0 to 65535 before they are narrowed to 16 bits.
            if (w.size() < 4 || !Number(w[1], &a) || !Number(w[2], &b) || !Number(w[3], &c) ||
                a < 0 || a > 0xFFFF || b < 0 || b > 0xFFFF || c < 0 || c > 0xFFFF ||
                !Bytes(w, 4, &bytes)) {
                *why = "patch Y X GLYPH BYTE ...";
                return false;
            }
            patches[{std::uint16_t(a), std::uint16_t(b)}][std::uint16_t(c)] = std::move(bytes);
        }
        return true;
    }

    // Appends tables to f->tables in a fixed order. The composite-glyph RCDT comes first, then the
    // glyph-data tables by tag name, then EBGM, then GDHT. Tuning data goes into the face's own
    // fields.
    void AddTo(TFaceSpec* f) const {
        // composites fills only through composite-glyph statements, so a glyph-data-only face
        // skips this step.
        if (!composites.empty())
            f->tables.emplace_back(ofmt::kTables[ofmt::kTblRCDT].tag,
                                   CompositeGlyphTable(composites));
        for (const auto& [tag, records] : glyphData) {
            const std::uint32_t t = ofmt::MakeTag(tag[0], tag[1], tag[2], tag[3]);
            ByteVector table;
            // When both kinds of statement give RCDT, the composite-glyph table wins and the
            // glyph-data RCDT records are dropped.
            if (tag == "RCDT" && !composites.empty())
                continue; // composite-glyph statements already made the table
            if (tag == "RCDT") {
                // The tags differ in header length (24, 12 or 16 bytes) and in the value passed
                // after it to IndexedGlyphTable.
                table = IndexedGlyphTable(TableBytes(t, 24), 24, 128, records);
            } else if (tag == "GBLT") {
                table = IndexedGlyphTable(TableBytes(t, 12), 12, 256, records);
            } else if (tag == "LCHT") {
                // LCHT's header also carries its glyph range, written at bytes 16 and 20.
                ByteVector header = TableBytes(t, 24);
                // Finds the lowest and highest glyph holding a record. With records at 3 and 7,
                // first is 3 and last is 7. A tag's list only exists after a Store, so at least
                // one record is present.
                std::uint32_t first = 0xFFFFFFFFu, last = 0;
                for (std::size_t i = 0; i < records.size(); ++i) {
                    if (records[i]) {
                        first = std::min(first, std::uint32_t(i));
                        last = std::uint32_t(i);
                    }
                }
                Put32(header, 16, first);
                Put32(header, 20, last);
                table = IndexedGlyphTable(header, 24, 256, records);
            } else {
                // MHNT and BOXE both take a 16-byte header.
                table = IndexedGlyphTable(TableBytes(t, 16), 16, 256, records);
            }
            f->tables.emplace_back(t, std::move(table));
        }
        // Tuning records are copied only with at least one tuning-size statement. Without one,
        // tuning statements leave the face unchanged.
        if (!tuningSizes.empty()) {
            f->tuningSizes = tuningSizes;
            f->tuningRecords = tuning;
        }
        // EBGM is written only when a gray-bitmap was given. A gray-map alone writes nothing, and
        // without a gray-map the list passed is empty.
        if (!strikes.empty()) {
            std::vector<TGrayStrike> list;
            // Strikes come out sorted by size, then by format.
            for (const auto& [key, strike] : strikes)
                list.push_back(strike);
            f->tables.emplace_back(ofmt::kTables[ofmt::kTblEBGM].tag,
                                   EmbeddedBitmapTable(list, grayMap));
        }
        if (!patches.empty()) {
            std::vector<TPatchSet> sets;
            // Each (Y, X) size becomes one set whose first glyph is its lowest patched glyph,
            // because the inner map is sorted. Glyphs 5 and 8 give firstGlyph 5 and four entries,
            // with 6 and 7 left as empty byte vectors.
            for (const auto& [size, glyphs] : patches) {
                TPatchSet set;
                set.ySize = size.first;
                set.xSize = size.second;
                set.firstGlyph = glyphs.begin()->first;
                for (const auto& [glyph, data] : glyphs) {
                    // Glyphs arrive in ascending order, so this resize only ever grows the list.
                    set.data.resize(glyph - set.firstGlyph + 1);
                    set.data[glyph - set.firstGlyph] = data;
                }
                sets.push_back(std::move(set));
            }
            f->tables.emplace_back(ofmt::kTables[ofmt::kTblGDHT].tag, GlyphPatchTable(sets));
        }
    }
};

} // namespace

// Appends one TFaceSpec per face statement. Record recoding, composite records and the collected
// extra tables are applied only after every line has been read, so statements within a face may
// come in any order.
bool ParseOutlineDescription(const std::string& text, std::vector<TFaceSpec>* faces,
                             std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    // Per face: the record kind asked for and the composite records by index.
    std::vector<std::optional<TRecordKind>> kinds;
    // Holds each face's composite records, already encoded, paired with their record index.
    std::vector<std::vector<std::pair<std::size_t, ByteVector>>> composites;
    // Holds the per-glyph and bitmap statements of each face, which are turned into tables at the
    // end.
    std::vector<TFaceTables> extra;
    while (std::getline(lines, line)) {
        ++lineNo;
        // A '#' anywhere cuts the rest of the line, even in the middle of a word.
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string word; in >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        const std::string& key = w[0];
        std::int64_t a = 0, b = 0;
        // face is the only statement allowed before a face exists. Its ID is narrowed to 16 bits.
        if (key == "face") {
            if (w.size() != 2 || !Number(w[1], &a))
                return fail("face needs an ID");
            // A new entry is pushed to faces and to each of the three per-face lists together, so
            // back() of each always refers to the current face.
            faces->push_back(TFaceSpec{});
            kinds.emplace_back();
            composites.emplace_back();
            extra.emplace_back();
            faces->back().faceId = std::uint16_t(a);
            continue;
        }
        if (faces->empty())
            return fail("\"" + key + "\" before any face");
        TFaceSpec& f = faces->back();
        if (key == "version") {
            const auto v = w.size() == 2 ? Split(w[1], '.') : std::vector<std::string>{};
            std::int64_t p[3] = {0, 0, 0};
            if (v.size() < 2 || v.size() > 3)
                return fail("version needs MAJOR.MINOR[.PATCH]");
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (!Number(v[i], &p[i]))
                    return fail("bad version");
            }
            f.major = std::uint8_t(p[0]);
            f.minor = std::uint8_t(p[1]);
            f.patch = std::uint8_t(p[2]);
        } else if (key == "codepage" || key == "threshold" || key == "attributes" ||
                   key == "companion" || key == "first-glyph" || key == "units-per-em" ||
                   key == "outline-unit") {
            // These one-number statements take any value and narrow it to the field's width.
            if (w.size() != 2 || !Number(w[1], &a))
                return fail(key + " needs a number");
            if (key == "codepage")
                f.codePage = std::uint32_t(a);
            else if (key == "threshold")
                f.threshold = std::uint32_t(a);
            else if (key == "attributes")
                f.attributes = std::uint32_t(a);
            else if (key == "companion")
                f.companion = std::uint32_t(a);
            else if (key == "first-glyph")
                f.firstGlyph = std::uint32_t(a);
            else if (key == "units-per-em") {
                // Either units-per-em or outline-unit also makes the face carry an outline table.
                f.unitsPerEm = std::uint32_t(a);
                f.hasOutlineTable = true;
            } else {
                f.outlineUnit = std::uint16_t(a);
                f.hasOutlineTable = true;
            }
        } else if (key == "hinting") {
            // These flags are ORed in, so repeating the statement changes nothing.
            f.infoFlags |= ofmt::kInfoFlagHinting;
        } else if (key == "fixed-cell") {
            f.attributes |= ofmt::kAttrFixedWidthCell;
        } else if (key == "no-metrics") {
            f.hasMetrics = false;
        } else if (key == "no-directory") {
            f.hasDirectory = false;
        } else if (key == "weights") {
            // The word count is checked inside the loop, so a wrong count fails on the first pass,
            // before any weight is written.
            for (int k = 0; k < 3; ++k) {
                if (w.size() != 4 || !Number(w[1 + k], &a))
                    return fail("weights needs three numbers");
                f.defaultWeights[k] = std::uint8_t(a);
            }
        } else if (key == "metrics") {
            TMetricsSpec& m = f.metrics;
            // Items apply left to right, and a later item with the same key overrides an earlier
            // one. box is parsed apart from the rest because it holds four values.
            for (std::size_t i = 1; i < w.size(); ++i) {
                const auto eq = w[i].find('=');
                if (eq == std::string::npos)
                    return fail("metrics items are KEY=VALUE");
                const std::string k = w[i].substr(0, eq), v = w[i].substr(eq + 1);
                if (k == "box") {
                    const auto parts = Split(v, ',');
                    if (parts.size() != 4)
                        return fail("box needs four numbers");
                    for (int j = 0; j < 4; ++j) {
                        if (!Number(parts[j], &a))
                            return fail("bad box");
                        m.box[j] = std::int16_t(a);
                    }
                    continue;
                }
                if (!Number(v, &a))
                    return fail("bad metrics value " + w[i]);
                if (k == "units")
                    m.decorationUnits = std::uint16_t(a);
                else if (k == "ascent")
                    m.ascent = std::int16_t(a);
                else if (k == "descent")
                    m.descent = std::int16_t(a);
                else if (k == "line1")
                    m.line1 = std::int16_t(a);
                else if (k == "thickness")
                    m.thickness = std::uint16_t(a);
                else if (k == "line2")
                    m.line2 = std::int16_t(a);
                else if (k == "substitute")
                    m.substitute = std::uint16_t(a);
                else if (k == "extra-advance")
                    m.extraAdvance = std::uint16_t(a);
                else
                    return fail("unknown metrics item " + k);
            }
        } else if (key == "glyph") {
            // Glyphs are stored relative to the first glyph: with first-glyph 32, glyph 40 goes to
            // slot 8. This uses the first-glyph value in force at this line. Component coordinates
            // are narrowed to 8 bits, and a glyph with no components is allowed.
            if (w.size() < 2 || !Number(w[1], &a) || a < f.firstGlyph || a - f.firstGlyph > 0xFFBF)
                return fail("glyph needs an index from the first glyph on");
            std::vector<TComponentRef> refs;
            for (std::size_t i = 2; i < w.size(); ++i) {
                const auto colon = w[i].find(':');
                std::int64_t code, x, y;
                if (colon == std::string::npos || !Number(w[i].substr(0, colon), &code) ||
                    !Pair(w[i].substr(colon + 1), &x, &y))
                    return fail("components are CODE:X,Y");
                refs.push_back({std::uint32_t(code), std::uint8_t(x), std::uint8_t(y)});
            }
            const std::size_t index = std::size_t(a - f.firstGlyph);
            if (f.glyphs.size() <= index)
                f.glyphs.resize(index + 1);
            // A second glyph statement for the same index replaces the first. Slots never given
            // keep their default value.
            f.glyphs[index] = refs;
        } else if (key == "outline") {
            if (w.size() < 2 || !Number(w[1], &a) || a < 0 || a > 0xFFFF)
                return fail("outline needs an index");
            // Starts with one open contour, and each "/" opens another. A trailing "/" therefore
            // leaves an empty last contour.
            TOutlineGlyph glyph;
            glyph.contours.emplace_back();
            for (std::size_t i = 2; i < w.size(); ++i) {
                if (w[i] == "/") {
                    glyph.contours.emplace_back();
                    continue;
                }
                std::string p = w[i];
                // A trailing "~" marks a control point. The point's third field is stored as true
                // for points without it.
                const bool control = !p.empty() && p.back() == '~';
                if (control)
                    p.pop_back();
                if (!Pair(p, &a, &b))
                    return fail("points are X,Y or X,Y~");
                glyph.contours.back().push_back({std::int32_t(a), std::int32_t(b), !control});
            }
            // w[1] is parsed again because a and b were overwritten while the points were read.
            std::int64_t index;
            Number(w[1], &index);
            if (f.outlines.size() <= std::size_t(index))
                f.outlines.resize(std::size_t(index) + 1);
            f.outlines[std::size_t(index)] = glyph;
            f.hasOutlineTable = true;
        } else if (key == "records") {
            // Only the last records statement of a face counts. It is applied when the whole text
            // has been read.
            static const std::pair<const char*, TRecordKind> kNames[] = {
                {"points", TRecordKind::Points},
                {"segments", TRecordKind::Segments},
                {"compact", TRecordKind::Compact},
                {"compact-pad", TRecordKind::CompactPadded},
                {"parts", TRecordKind::Parts}};
            const auto* it = w.size() == 2
                                 ? std::find_if(std::begin(kNames), std::end(kNames),
                                                [&](const auto& n) { return w[1] == n.first; })
                                 : std::end(kNames);
            if (it == std::end(kNames))
                return fail("records is points, segments, compact, compact-pad or parts");
            kinds.back() = it->second;
        } else if (key == "composite") {
            // Three to twelve words allow one to ten glyph entries.
            if (w.size() < 3 || w.size() > 12 || !Number(w[1], &a) || a < 0 || a > 0xFFFF)
                return fail("composite INDEX GLYPH[@DX,DY] ... (1 to 10 glyphs)");
            std::vector<TCompositeEntry> entries;
            for (std::size_t i = 2; i < w.size(); ++i) {
                TCompositeEntry en;
                const auto at = w[i].find('@');
                std::int64_t glyph = 0, dx = 0, dy = 0;
                if (!Number(w[i].substr(0, at), &glyph) ||
                    (at != std::string::npos && !Pair(w[i].substr(at + 1), &dx, &dy)))
                    return fail("composite entries are GLYPH or GLYPH@DX,DY");
                en.glyph = std::uint32_t(glyph);
                // hasOffset tells "5" apart from "5@0,0", although both give zero offsets.
                en.hasOffset = at != std::string::npos;
                en.dx = std::int32_t(dx);
                en.dy = std::int32_t(dy);
                entries.push_back(en);
            }
            // Encoded now and placed into f.records only after the face's outlines have been
            // recoded.
            composites.back().emplace_back(std::size_t(a), EncodeCompositeRecord(entries));
            f.hasOutlineTable = true;
        } else if (key == "composite-glyph" || key == "glyph-data" || key == "tuning-size" ||
                   key == "tuning" || key == "gray-map" || key == "gray-bitmap" || key == "patch") {
            std::string why;
            if (!extra.back().Statement(w, &why))
                return fail(why);
        } else if (key == "map") {
            // All pairs come from this one statement. A second map statement replaces charMap
            // rather than merging into it.
            std::vector<std::pair<std::uint32_t, std::uint16_t>> pairs;
            for (std::size_t i = 1; i < w.size(); ++i) {
                const auto eq = w[i].find('=');
                if (eq == std::string::npos || !Number(w[i].substr(0, eq), &a) ||
                    !Number(w[i].substr(eq + 1), &b))
                    return fail("map items are CODE=GLYPH");
                pairs.emplace_back(std::uint32_t(a), std::uint16_t(b));
            }
            f.charMap = SegmentCharMap(std::move(pairs));
        } else if (key == "table") {
            if (w.size() < 2 || w[1].size() != 4)
                return fail("table needs a four-letter tag");
            const std::uint32_t tag = ofmt::MakeTag(w[1][0], w[1][1], w[1][2], w[1][3]);
            ByteVector t = TableBytes(tag, 4);
            for (std::size_t i = 2; i < w.size(); ++i) {
                const auto colon = w[i].find(':');
                // The text after the colon must parse as a number. The type before it is checked
                // below.
                if (colon == std::string::npos || !Number(w[i].substr(colon + 1), &a))
                    return fail("bad table item " + w[i]);
                const std::string type = w[i].substr(0, colon);
                const std::size_t at = t.size();
                if (type == "u8")
                    Put8(t, at, std::uint8_t(a));
                else if (type == "u16")
                    Put16(t, at, std::uint16_t(a));
                else if (type == "u32")
                    Put32(t, at, std::uint32_t(a));
                else if (type == "pad")
                    t.resize(at + std::size_t(std::max<std::int64_t>(a, 0)), 0);
                else
                    return fail("table items are u8:, u16:, u32: or pad:");
            }
            f.tables.emplace_back(tag, std::move(t));
        } else if (key == "truetype") {
            // PATH is a single word, so it cannot contain spaces.
            if (w.size() != 4 || !Number(w[2], &a) || !Number(w[3], &b))
                return fail("truetype PATH FIRST COUNT");
            std::string why;
            if (!ConvertTrueType(w[1], std::uint32_t(a), std::uint32_t(b), &f, &why))
                return fail(why);
        } else {
            return fail("unknown statement \"" + key + "\"");
        }
    }
    // Text holding only blank or comment lines fails here.
    if (faces->empty()) {
        *error = "no face described";
        return false;
    }
    for (std::size_t i = 0; i < faces->size(); ++i) {
        TFaceSpec& f = (*faces)[i];
        // The extra tables are added to every face, whether or not its records are recoded below.
        extra[i].AddTo(&f);
        // A face with neither a records statement nor composites keeps its outlines as described
        // and is not recoded.
        if (!kinds[i] && composites[i].empty())
            continue;
        // Of the record kinds, only compact is refused when a face has composites.
        if (kinds[i] == TRecordKind::Compact && !composites[i].empty()) {
            *error = "face " + std::to_string(f.faceId) +
                     ": compact records without kind bytes cannot hold composites";
            return false;
        }
        // A face that has composites but no records statement is recoded as points.
        RecodeOutlines(&f, kinds[i].value_or(TRecordKind::Points));
        // Composite records are written in statement order, so a repeated index keeps the last
        // one. They overwrite any recoded record at their index. If the index lies past the end,
        // the gap is filled with the encoding of an empty point outline: with four records, a
        // composite at 10 fills slots 4 to 9.
        for (auto& [index, bytes] : composites[i]) {
            if (f.records.size() <= index)
                f.records.resize(index + 1, {EncodePointRecord(TOutlineGlyph{}), 0});
            f.records[index] = {std::move(bytes), 0};
        }
    }
    return true;
}

} // namespace tools
