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
//   map CODE=GLYPH ...           segment character map entries
//   table TAG ITEM ...           a table: its tag, then u8:N u16:N u32:N pad:N
//   truetype PATH FIRST COUNT    glyphs FIRST.. of a TrueType font
//
// Numbers may be decimal or 0x-hex; "#" starts a comment.
#include <cstdlib>
#include <sstream>

#include "tools/OutlineFontBuilder.h"

namespace tools {

namespace {

bool Number(const std::string& text, std::int64_t* value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 0);
    return end != nullptr && *end == '\0';
}

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    return parts;
}

bool Pair(const std::string& text, std::int64_t* a, std::int64_t* b) {
    const auto parts = Split(text, ',');
    return parts.size() == 2 && Number(parts[0], a) && Number(parts[1], b);
}

} // namespace

bool ParseOutlineDescription(const std::string& text, std::vector<TFaceSpec>* faces,
                             std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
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
        if (key == "face") {
            if (w.size() != 2 || !Number(w[1], &a))
                return fail("face needs an ID");
            faces->push_back(TFaceSpec{});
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
                f.unitsPerEm = std::uint32_t(a);
                f.hasOutlineTable = true;
            } else {
                f.outlineUnit = std::uint16_t(a);
                f.hasOutlineTable = true;
            }
        } else if (key == "hinting") {
            f.infoFlags |= ofmt::kInfoFlagHinting;
        } else if (key == "fixed-cell") {
            f.attributes |= ofmt::kAttrFixedWidthCell;
        } else if (key == "no-metrics") {
            f.hasMetrics = false;
        } else if (key == "no-directory") {
            f.hasDirectory = false;
        } else if (key == "weights") {
            for (int k = 0; k < 3; ++k) {
                if (w.size() != 4 || !Number(w[1 + k], &a))
                    return fail("weights needs three numbers");
                f.defaultWeights[k] = std::uint8_t(a);
            }
        } else if (key == "metrics") {
            TMetricsSpec& m = f.metrics;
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
            f.glyphs[index] = refs;
        } else if (key == "outline") {
            if (w.size() < 2 || !Number(w[1], &a) || a < 0 || a > 0xFFFF)
                return fail("outline needs an index");
            TOutlineGlyph glyph;
            glyph.contours.emplace_back();
            for (std::size_t i = 2; i < w.size(); ++i) {
                if (w[i] == "/") {
                    glyph.contours.emplace_back();
                    continue;
                }
                std::string p = w[i];
                const bool control = !p.empty() && p.back() == '~';
                if (control)
                    p.pop_back();
                if (!Pair(p, &a, &b))
                    return fail("points are X,Y or X,Y~");
                glyph.contours.back().push_back({std::int32_t(a), std::int32_t(b), !control});
            }
            std::int64_t index;
            Number(w[1], &index);
            if (f.outlines.size() <= std::size_t(index))
                f.outlines.resize(std::size_t(index) + 1);
            f.outlines[std::size_t(index)] = glyph;
            f.hasOutlineTable = true;
        } else if (key == "map") {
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
            if (w.size() != 4 || !Number(w[2], &a) || !Number(w[3], &b))
                return fail("truetype PATH FIRST COUNT");
            std::string why;
            if (!ConvertTrueType(w[1], std::uint32_t(a), std::uint32_t(b), &f, &why))
                return fail(why);
        } else {
            return fail("unknown statement \"" + key + "\"");
        }
    }
    if (faces->empty()) {
        *error = "no face described";
        return false;
    }
    return true;
}

} // namespace tools
