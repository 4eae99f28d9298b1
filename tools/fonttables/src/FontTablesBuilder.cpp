// Table package and external-image area builders (formats in
// KTCommon/FontTablesFormat.h, descriptions in tools/FontTablesBuilder.h).
#include "tools/FontTablesBuilder.h"
#include "cli/FileIo.h"

#include "KTCommon/FontArchiveLayout.h"
#include "KTCommon/FontTablesFormat.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace tools::fonttables {
namespace ft = ::fonttables;
namespace {

constexpr std::uint32_t kPrefaceBytes = ktfont::PREFACE_SIZE; // the head follows the preface

// Writes v little-endian over four bytes that already exist at b[at], so b must be at least at+4
// long; it fills placeholder head fields rather than appending.
void Put32(ByteVector& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The 16-bit little-endian counterpart of Put32, also writing over existing bytes.
void Put16(ByteVector& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Appends big-endian, the order used for the code list and the replacement strings, unlike the
// little-endian head fields that Put32 and Put16 fill.
void AppendBE16(ByteVector& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// Accepts a whole word as hexadecimal no greater than max. Empty words, words over 8 characters,
// trailing non-hex characters or a value above max fail, and the exceptions std::stoul throws are
// caught as failures. Example: with max 40, "28" gives 40 while "40" (64) fails.
bool ParseHex(const std::string& s, std::uint32_t max, std::uint32_t& v) {
    if (s.empty() || s.size() > 8)
        return false;
    std::size_t used = 0;
    try {
        const unsigned long x = std::stoul(s, &used, 16);
        if (used != s.size() || x > max)
            return false;
        v = static_cast<std::uint32_t>(x);
    } catch (...) {
        return false;
    }
    return true;
}

// Appends comma-separated 16-bit hex units to out, and returns false unless out ends up non-empty.
// An empty part, such as the middle of "41,,42", fails. Because it appends, a repeated rep or uc
// field adds to the units already read.
bool ParseUnits(const std::string& s, std::vector<std::uint16_t>& out) {
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ',')) {
        std::uint32_t v = 0;
        if (!ParseHex(part, 0xFFFF, v))
            return false;
        out.push_back(static_cast<std::uint16_t>(v));
    }
    return !out.empty();
}

// Cuts the line at its first '#' and splits the rest on whitespace, so a blank or comment-only
// line yields no words.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line.substr(0, line.find('#')));
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

/// Calls statement(words, fail) for every line that holds words; fail(what) sets error to
/// "line N: what" and returns false. False as soon as a statement is.
template <class Statement>
bool ForEachStatement(const std::string& text, std::string& error, Statement statement) {
    std::istringstream in(text);
    std::string line;
    // Every line is counted, blank and comment lines included, so an error names the line as it
    // stands in the text.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::vector<std::string> w = Words(line);
        const auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        if (!w.empty() && !statement(w, fail))
            return false;
    }
    return true;
}

} // namespace

bool ParseTablePackage(const std::string& text, TTablePackage& out, std::string& error) {
    // Resetting first means that on failure out holds only what the lines before the failing one
    // set.
    out = TTablePackage{};
    return ForEachStatement(text, error, [&](const std::vector<std::string>& w, auto fail) {
        // ext-width may appear anywhere, even after the codes, and a later one replaces an earlier
        // one; ext records are checked against it only in BuildTablePackage.
        if (w[0] == "ext-width") {
            std::uint32_t v = 0;
            if (w.size() != 2 || !ParseHex(w[1], 40, v))
                return fail("ext-width takes one number 0-40 (hexadecimal)");
            out.extWidth = static_cast<int>(v);
            return true;
        }
        if (w[0] != "code")
            return fail("unknown statement '" + w[0] + "'");
        TCodeRecord r;
        std::uint32_t code = 0;
        if (w.size() < 2 || !ParseHex(w[1], 0xFFFF, code))
            return fail("code takes a hexadecimal code 0-FFFF");
        r.code = static_cast<std::uint16_t>(code);
        // Fields may come in any order; each branch advances i past the words it consumes.
        for (std::size_t i = 2; i < w.size(); ++i) {
            if (w[i] == "type") {
                // Needs the eight words at i+1 through i+8. For "code 41 type" followed by 8 bytes
                // there are 11 words, and i=2 gives 10 < 11.
                if (i + 8 >= w.size())
                    return fail("type takes 8 hexadecimal bytes");
                for (int k = 0; k < 8; ++k) {
                    std::uint32_t b = 0;
                    if (!ParseHex(w[i + 1 + static_cast<std::size_t>(k)], 0xFF, b))
                        return fail("type takes 8 hexadecimal bytes");
                    r.type[k] = static_cast<std::uint8_t>(b);
                }
                r.hasType = true;
                i += 8;
            } else if (w[i] == "ext" && i + 1 < w.size()) {
                // Each character of the word is one nibble, so "0A3" gives 0, A, 3; the count is
                // not checked against ext-width here.
                for (char ch : w[++i]) {
                    std::uint32_t v = 0;
                    if (!ParseHex(std::string(1, ch), 15, v))
                        return fail("ext takes hexadecimal nibbles");
                    r.extNibbles.push_back(static_cast<std::uint8_t>(v));
                }
            } else if (w[i] == "rep" && i + 1 < w.size()) {
                // The 255 limit matches the one-byte length that each step record stores for its
                // string.
                if (!ParseUnits(w[++i], r.rep) || r.rep.size() > 255)
                    return fail("rep takes 1-255 hexadecimal units separated by commas");
            } else if (w[i] == "uc" && i + 1 < w.size()) {
                if (!ParseUnits(w[++i], r.unicode))
                    return fail("uc takes hexadecimal units separated by commas");
            } else {
                // A known field given as the last word, with no value after it, also lands here.
                return fail("unknown or incomplete field '" + w[i] + "'");
            }
        }
        // Duplicate codes are accepted here and refused later by BuildTablePackage.
        out.codes.push_back(std::move(r));
        return true;
    });
}

ByteVector BuildExtCharTable(const std::vector<TCodeRecord>& codes, int units) {
    // Only codes with Unicode units get an entry, kept in ascending code order and packed two to a
    // record.
    std::vector<const TCodeRecord*> entries;
    for (const TCodeRecord& r : codes)
        if (!r.unicode.empty())
            entries.push_back(&r);
    std::sort(entries.begin(), entries.end(),
              [](const TCodeRecord* a, const TCodeRecord* b) { return a->code < b->code; });
    // Each entry takes 4 nibbles of code plus, per unit, a presence nibble and 4 value nibbles, so
    // a pair takes 8 + 10*units nibbles, which is 5*units + 4 bytes. For units 2 that is 14 bytes.
    // BuildTablePackage caps units at 13106, so the largest record size is 65534, which fits 16
    // bits.
    const std::uint16_t c = static_cast<std::uint16_t>(5 * units + 4);
    // The first kExtCharRecords bytes form the head that holds the entry count and record size;
    // the records follow it.
    ByteVector out(ft::kExtCharRecords, 0);
    Put32(out, ft::kExtCharCountAt, static_cast<std::uint32_t>(entries.size()));
    Put16(out, ft::kExtCharRecordAt, c);
    for (std::size_t i = 0; i < entries.size(); i += 2) {
        ft::CNibbleWriter w;
        for (std::size_t k = i; k < i + 2 && k < entries.size(); ++k) {
            w.PutField(entries[k]->code, 4);
            for (int u = 0; u < units; ++u) {
                // Units past an entry's own count are written with presence 0 and value 0, so
                // every entry has the same width.
                const bool has = static_cast<std::size_t>(u) < entries[k]->unicode.size();
                w.Put(has ? 1 : 0);
                w.PutField(has ? entries[k]->unicode[static_cast<std::size_t>(u)] : 0, 4);
            }
        }
        ByteVector record = w.Bytes();
        record.resize(c, 0); // the last record of an odd count holds one entry
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

bool BuildTablePackage(const TTablePackage& package, ByteVector& out, std::string& error) {
    // Works on a copy sorted by code; sorting also puts duplicates next to each other, which the
    // following loop relies on.
    std::vector<TCodeRecord> codes = package.codes;
    std::sort(codes.begin(), codes.end(),
              [](const TCodeRecord& a, const TCodeRecord& b) { return a.code < b.code; });
    for (std::size_t i = 1; i < codes.size(); ++i)
        if (codes[i].code == codes[i - 1].code) {
            // The message gives the code in decimal, although descriptions write it in
            // hexadecimal.
            error = "code " + std::to_string(codes[i].code) + " is described twice";
            return false;
        }
    // The code count is stored in the 16-bit head field at PH_RANGE_BASES + 2.
    if (codes.size() > 0xFFFF) {
        error = "more than 65535 codes";
        return false;
    }
    for (const TCodeRecord& r : codes)
        if (!r.extNibbles.empty() && static_cast<int>(r.extNibbles.size()) != package.extWidth) {
            error = "an ext record of code " + std::to_string(r.code) + " is not ext-width long";
            return false;
        }
    // The package: head, sorted code list, code types, extended attributes, step codes, strings,
    // external characters; all offsets from the head.
    ByteVector pkg(ktfont::PACKAGE_HEAD_SIZE, 0);
    // Every head field from byte 8 starts as kAbsent. Fields that table() never fills keep that
    // value, such as the external-character table when no code has units or withExtChar is false.
    for (std::size_t at = 8; at < ktfont::PACKAGE_HEAD_SIZE; at += 4)
        Put32(pkg, at, ft::kAbsent);
    for (std::size_t at = ktfont::PH_RANGE_CODES; at < ktfont::PH_RANGE_BASES + 12; at += 4)
        Put32(pkg, at, 0); // ranges and counts
    Put32(pkg, 32, 0);
    Put32(pkg, 48, 0);
    pkg[ktfont::PH_INDEX_TYPE] = 2;
    Put16(pkg, ktfont::PH_RANGE_BASES + 2, static_cast<std::uint16_t>(codes.size()));
    // Stores the table's offset from the head's start into headField, then appends the bytes.
    // Offsets come from the current size, so the order of the table() calls fixes the layout.
    auto table = [&](std::size_t headField, const ByteVector& bytes) {
        Put32(pkg, headField, static_cast<std::uint32_t>(pkg.size()));
        pkg.insert(pkg.end(), bytes.begin(), bytes.end());
    };
    ByteVector list, types, ext(ft::kExtAttrRecords, 0), steps, strings;
    for (const TCodeRecord& r : codes) {
        AppendBE16(list, r.code);
        // A code without a type field contributes its zero-initialized 8 bytes, which keeps type
        // records aligned with code positions.
        types.insert(types.end(), r.type, r.type + 8);
    }
    table(ktfont::PH_CODE_LIST, list);
    table(ktfont::PH_CODEATTR_TABLE, types);
    Put16(ext, ft::kExtAttrWidthAt, static_cast<std::uint16_t>(package.extWidth));
    ft::CNibbleWriter nibbles;
    // Writes ext-width nibbles per code, in code order; with ext-width 0 no record bytes follow
    // the head.
    for (const TCodeRecord& r : codes)
        for (int k = 0; k < package.extWidth; ++k)
            nibbles.Put(r.extNibbles.empty() ? 0 : r.extNibbles[static_cast<std::size_t>(k)]);
    ext.insert(ext.end(), nibbles.Bytes().begin(), nibbles.Bytes().end());
    ext.resize(ext.size() + 2, 0); // the reader takes one byte past an odd record
    table(ktfont::PH_EXTATTR_TABLE, ext);
    // Each step record is 4 bytes: the string's length in units, then its byte offset into the
    // strings table as 24 bits big-endian. Example: a first string of 3 units gives 03 00 00 00,
    // and the next code's offset is 6.
    for (const TCodeRecord& r : codes) {
        const std::uint32_t offset = static_cast<std::uint32_t>(strings.size());
        // Checked before packing, since only 24 bits of the offset are stored.
        if (offset > 0xFFFFFF) {
            error = "the replacement strings pass 16 MiB";
            return false;
        }
        steps.push_back(static_cast<std::uint8_t>(r.rep.size()));
        steps.push_back(static_cast<std::uint8_t>(offset >> 16));
        steps.push_back(static_cast<std::uint8_t>(offset >> 8));
        steps.push_back(static_cast<std::uint8_t>(offset));
        for (std::uint16_t u : r.rep)
            AppendBE16(strings, u);
    }
    table(ktfont::PH_STEP_INDEX, steps);
    table(ktfont::PH_STEP_STRINGS, strings);
    // units is the widest external character, and every entry of the table is padded to it.
    std::size_t units = 0;
    for (const TCodeRecord& r : codes)
        units = std::max(units, r.unicode.size());
    // Keeps the record size, 5*units + 4, within 16 bits.
    if (units > (0xFFFF - 4) / 5) {
        error = "an external character has too many units";
        return false;
    }
    // When this table is left out, its head field stays kAbsent.
    if (package.withExtChar && units > 0)
        table(ktfont::PH_EXTCHAR_TABLE, BuildExtCharTable(codes, static_cast<int>(units)));
    // The preface is all zero except the head offset, which points just past the preface itself.
    out.assign(kPrefaceBytes, 0);
    Put32(out, ktfont::PREFACE_HEAD_OFFSET, kPrefaceBytes);
    out.insert(out.end(), pkg.begin(), pkg.end());
    out.resize(out.size() + 16, 0); // readers may read a little ahead
    return true;
}

bool ParseExtImageArea(const std::string& text, const std::string& baseDir, TExtImageArea& out,
                       std::string& error) {
    // Resetting first means that on failure out holds only what the lines before the failing one
    // set.
    out = TExtImageArea{};
    return ForEachStatement(text, error, [&](const std::vector<std::string>& w, auto fail) {
        if (w[0] == "widths") {
            std::uint32_t a = 0, b = 0, c = 0;
            // Requires N1 and N2 in 1-8 and N3 in 0-8. BuildExtImageArea checks the widths again,
            // since a TExtImageArea need not come from this parser.
            if (w.size() != 4 || !ParseHex(w[1], 8, a) || !ParseHex(w[2], 8, b) ||
                !ParseHex(w[3], 8, c) || a == 0 || b == 0)
                return fail("widths takes N1 N2 N3: 1-8, 1-8, 0-8");
            out.n1 = static_cast<std::uint16_t>(a);
            out.n2 = static_cast<std::uint16_t>(b);
            out.n3 = static_cast<std::uint16_t>(c);
        } else if (w[0] == "small" || w[0] == "large") {
            TExtImage img;
            std::uint32_t v[3] = {};
            // Exactly five words are required, so a file name cannot contain spaces.
            if (w.size() != 5)
                return fail(w[0] + " takes NUMBER WIDTH HEIGHT FILE");
            for (int k = 0; k < 3; ++k)
                if (!ParseHex(w[1 + static_cast<std::size_t>(k)], 0xFFFFFFFF, v[k]))
                    return fail(w[0] + ": NUMBER, WIDTH and HEIGHT are hexadecimal numbers");
            img.number = v[0];
            img.width = v[1];
            img.height = v[2];
            // An empty baseDir leaves the file name as given.
            const std::string path = baseDir.empty() ? w[4] : baseDir + "/" + w[4];
            std::string why;
            if (!files::ReadInputFile(path, kMaxInputBytes, img.data, why))
                return fail(path + ": " + why);
            // Any large statement sets the flag; the order of statements and whether numbers
            // ascend are checked only by BuildExtImageArea.
            if (w[0] == "large") {
                out.largeSet = true;
                out.large.push_back(std::move(img));
            } else {
                out.small.push_back(std::move(img));
            }
        } else {
            return fail("unknown statement '" + w[0] + "'");
        }
        return true;
    });
}

bool BuildExtImageArea(const TExtImageArea& area, ByteVector& out, std::string& error) {
    // size is the nibble width used for both the width and the height fields of every entry.
    const int size = ft::ExtImageSizeNibbles(area.n3);
    if (area.n1 < 1 || area.n1 > 8 || area.n2 < 1 || area.n2 > 8 || size > 8) {
        error = "nibble widths must be 1-8";
        return false;
    }
    // True when v fits in the given number of nibbles: fits(0xFF, 2) holds and fits(0x100, 2) does
    // not. The nibbles >= 16 case avoids shifting a 64-bit value by 64 or more, which C++ leaves
    // undefined.
    const auto fits = [](std::uint64_t v, int nibbles) {
        return nibbles >= 16 || v >> (4 * nibbles) == 0;
    };
    // The head holds the large flag and the three widths; set() fills in each set's index and data
    // offsets and lengths as it appends them.
    ByteVector head(ft::kExtImageHeadBytes, 0);
    head[ft::kExtImageLargeFlag] = area.largeSet ? 1 : 0;
    Put16(head, ft::kExtImageN1, area.n1);
    Put16(head, ft::kExtImageN2, area.n2);
    Put16(head, ft::kExtImageN3, area.n3);
    out = head;
    // The closing number is all ones in n1 nibbles, 0xFFFF for n1 4. Image numbers must stay below
    // it, so only the closing entry carries it.
    const std::uint64_t closing = (std::uint64_t{1} << (4 * area.n1)) - 1;
    auto set = [&](const std::vector<TExtImage>& images, std::uint32_t indexField,
                   std::uint32_t dataField) {
        ft::CNibbleWriter index;
        ByteVector data;
        // Each index entry holds number, data offset, width and height. The offset is the set's
        // data size before this image is appended, so it counts from the start of that set's own
        // data block.
        for (std::size_t i = 0; i < images.size(); ++i) {
            const TExtImage& img = images[i];
            // Numbers must strictly ascend, so a repeated number is refused too.
            if ((i > 0 && img.number <= images[i - 1].number) || img.number >= closing ||
                !fits(img.number, area.n1) || !fits(data.size(), area.n2) ||
                !fits(img.width, size) || !fits(img.height, size)) {
                error = "image " + std::to_string(img.number) +
                        ": numbers must ascend below the closing number and every field fit its "
                        "width";
                return false;
            }
            index.PutField(img.number, area.n1);
            index.PutField(data.size(), area.n2);
            index.PutField(img.width, size);
            index.PutField(img.height, size);
            data.insert(data.end(), img.data.begin(), img.data.end());
        }
        // The loop checked each image's starting offset; the closing entry also stores the end of
        // all the data, and that value must fit as well.
        if (!fits(data.size(), area.n2)) {
            error = "the image data does not fit the data-offset width";
            return false;
        }
        index.PutField(closing, area.n1);
        index.PutField(data.size(), area.n2);
        index.PutField(0, size);
        index.PutField(0, size);
        // The offsets written into the head count from the start of the area, with each length 4
        // bytes after its offset.
        Put32(out, indexField, static_cast<std::uint32_t>(out.size()));
        Put32(out, indexField + 4, static_cast<std::uint32_t>(index.Bytes().size()));
        out.insert(out.end(), index.Bytes().begin(), index.Bytes().end());
        Put32(out, dataField, static_cast<std::uint32_t>(out.size()));
        Put32(out, dataField + 4, static_cast<std::uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        return true;
    };
    if (!set(area.small, ft::kExtImageSmallIndex, ft::kExtImageSmallData))
        return false;
    // Without largeSet, the large index and data fields of the head stay zero.
    if (area.largeSet && !set(area.large, ft::kExtImageLargeIndex, ft::kExtImageLargeData))
        return false;
    out.resize(out.size() + 16, 0);
    return true;
}

} // namespace tools::fonttables
