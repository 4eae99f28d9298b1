// Builder of the Japanese spelling index: the readings go through the kana
// headword index builder (kind 28); the header is then given the spelling
// index's own forms (halved key lengths, the code table's size in bytes) and
// the type codes are appended as a packed table (KTCommon/SpellIndexLayout.h).
#include "tools/SpellIndexBuilder.h"

#include "KTCommon/SpellIndexLayout.h"

#include <string>

namespace tools::dictbuild {

using namespace kt::hwindex;
using namespace kt::spellindex;

namespace {

// Reads four bytes as a little-endian value, lowest byte at `at`: bytes 0x10 0x00 0x00 0x00 give
// 16. The caller keeps `at + 3` inside the vector.
std::uint32_t GetU32(const ByteVector& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
// Writes `v` over four existing bytes in the order GetU32 reads them, so GetU32 returns `v`
// afterwards; the vector never grows.
void PutU32(ByteVector& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

} // namespace

// Both outputs are cleared first and grow in step, one word and one code per data line. On the
// first bad line it returns false with the line number in `error`, and the outputs keep the lines
// before it.
bool ParseSpellList(std::string_view text, std::vector<THeadword>& words,
                    std::vector<std::uint8_t>& codes, std::string& error) {
    words.clear();
    codes.clear();
    std::size_t lineNo = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string line(text.substr(0, nl));
        // A last line with no newline takes the rest of the text, and the text becomes empty,
        // which ends the loop.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        // Dropping a trailing carriage return lets files with CRLF line ends parse.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // An optional third column is the type code.
        std::uint8_t code = 0;
        const std::size_t first = line.find('\t');
        // A second tab is searched for only after a first one, so a line with no tab keeps
        // `second` at npos.
        const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second != std::string::npos) {
            const std::string c = line.substr(second + 1);
            // The code must be exactly one digit: "12" is rejected, and so is an empty field after
            // a trailing tab.
            if (c.size() != 1 || c[0] < '0' || c[0] > char('0' + kSpellMaxCode)) {
                error = "line " + std::to_string(lineNo) + ": the type code must be 0 to " +
                        std::to_string(kSpellMaxCode);
                return false;
            }
            code = static_cast<std::uint8_t>(c[0] - '0');
            // Cutting at the second tab leaves "READING<TAB>ENTRY" for the headword parser.
            line.resize(second);
        }
        std::vector<THeadword> one;
        std::string why;
        // The kana headword parser must give exactly one word for the line; if it gives no reason,
        // a generic message is used.
        if (!ParseHeadwordList(line, EHeadwordScript::Kana, one, why) || one.size() != 1) {
            error = "line " + std::to_string(lineNo) + ": " +
                    (why.empty() ? std::string("a reading and an entry number are needed") : why);
            return false;
        }
        words.push_back(one[0]);
        codes.push_back(code);
    }
    return true;
}

bool BuildJapaneseSpellIndex(const std::vector<THeadword>& words,
                             const std::vector<std::uint8_t>& codes, TBuiltIndex& out,
                             std::string& error) {
    // The codes are read by input position through `out.order`, so each word needs its code.
    if (codes.size() != words.size()) {
        error = "every reading needs its type code";
        return false;
    }
    THeadwordIndexShape shape;
    shape.bKana = true;
    shape.wKind = kSpellIndexKind;
    // The key lengths must be even because they are halved once the index is built.
    shape.bPriKeyLen = 4; // even: stored halved
    shape.bSecKeyLen = 8;
    if (!BuildHeadwordIndex(shape, words, out, error))
        return false;
    ByteVector& b = out.bytes;
    // Halves each of the four key-length bytes in the header, so 4 becomes 2 and 8 becomes 4.
    for (const DWORD at : {kHdrPriKeyLen, kHdrRevPriKeyLen, kHdrSecKeyLen, kHdrRevSecKeyLen})
        b[at] = static_cast<std::uint8_t>(b[at] / 2);
    PutU32(b, kHdrCodePairCount, GetU32(b, kHdrCodePairCount) * 2);
    // The type codes in search-number order, at the end of the index.
    while (b.size() % 16)
        b.push_back(0);
    const std::uint32_t at = static_cast<std::uint32_t>(b.size());
    constexpr int perByte = 8 / kSpellCodeBits;
    // Rounds up and fills with zeros so that the OR below starts from clear bits. With 2-bit
    // codes, 5 search numbers take 2 bytes.
    b.resize(b.size() + (out.order.size() + perByte - 1) / perByte, 0);
    for (std::size_t s = 0; s < out.order.size(); ++s) {
        // The first code of each byte takes the high bits: with 2-bit codes, s=0 shifts by 6 and
        // s=3 by 0.
        const int shift = kSpellCodeBits * (perByte - 1 - static_cast<int>(s % perByte));
        // `out.order[s]` is the input position of search number s, which picks that word's code.
        b[at + s / perByte] |= static_cast<std::uint8_t>(codes[out.order[s]] << shift);
    }
    // Stores the table's offset and its code width in the header, so a reader can find the table
    // and unpack it.
    PutU32(b, kSpellCodeAddr, at);
    b[kSpellCodeBitsAt] = kSpellCodeBits;
    return true;
}

} // namespace tools::dictbuild
