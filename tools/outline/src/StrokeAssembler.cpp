// Assembler of stroke programs and size adjustment programs, the "GDLT" and
// "KJHT" tables that hold them, and the stroke font source that puts them in
// a face (statements listed in tools/outline/README.md).
//
// A stroke program line is a mnemonic and its operands (registers r0-r15,
// numbers, kind:register loads); each line becomes one instruction word and
// its immediates. A size adjustment line is the mode (gray or mono), the size
// range and one op with its operands.
#include "tools/StrokeAssembler.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

namespace tools {

namespace {

// Drops everything from '#' on and turns commas into blanks before splitting on whitespace. "ADDI
// r1, r2, 5 # x" gives ADDI, r1, r2, 5, and no word keeps a comma.
std::vector<std::string> Words(const std::string& line) {
    std::string clean = line;
    if (const auto hash = clean.find('#'); hash != std::string::npos)
        clean.erase(hash);
    std::replace(clean.begin(), clean.end(), ',', ' ');
    std::istringstream in(clean);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    return w;
}

// Base 0 lets strtoll read decimal, 0x hex and leading-0 octal, with a sign. The whole text must
// be used, so "0x10" gives 16 but "08" and "5a" fail.
bool ParseInteger(const std::string& text, std::int64_t* value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 0);
    return end != nullptr && *end == '\0';
}

// A register r0-r15 (or a plain number 0-15).
bool Register(const std::string& text, std::int64_t* value) {
    // A leading r or R is dropped, so r7, R7 and 7 all give 7. The value must lie in 0-15 to fit a
    // nibble.
    const std::string digits =
        (!text.empty() && (text[0] == 'r' || text[0] == 'R')) ? text.substr(1) : text;
    return ParseInteger(digits, value) && *value >= 0 && *value <= 15;
}

// Operand layouts, chosen per mnemonic in AssembleStrokeProgram's switch. AB takes two registers;
// AW and AWW take a register and one or two immediates; ABW and ABWW take two registers and one or
// two immediates. B takes one register, AN a register and a number, N one number and None nothing.
// KAB and KABWW take three registers with no or two immediates, Gen two registers and value pairs,
// Load the loads of LOADP, and Word one raw word.
enum class Form { AB, AW, AWW, ABW, ABWW, B, AN, N, None, KABWW, KAB, Gen, Load, Word };

struct TMnemonic {
    // Goes into the high byte of the instruction word.
    std::uint8_t op;
    Form form;
};

const std::map<std::string, TMnemonic>& Mnemonics() {
    // Built once, on first use.
    static const std::map<std::string, TMnemonic> table = [] {
        std::map<std::string, TMnemonic> m = {
            {"CPYY", {0x10, Form::AB}},      {"CPYX", {0x11, Form::AB}},
            {"CPY", {0x12, Form::AB}},       {"SETY", {0x13, Form::AW}},
            {"SETX", {0x14, Form::AW}},      {"SETABS", {0x15, Form::AWW}},
            {"ADDIY", {0x16, Form::ABW}},    {"ADDIX", {0x17, Form::ABW}},
            {"ADDI", {0x18, Form::ABWW}},    {"SUBIY", {0x19, Form::ABW}},
            {"SUBIX", {0x1A, Form::ABW}},    {"SUBI", {0x1B, Form::ABWW}},
            {"MULY", {0x1C, Form::AB}},      {"SETU", {0x1D, Form::AN}},
            {"MULIY", {0x1E, Form::ABW}},    {"MULIX", {0x1F, Form::ABW}},
            {"MULI", {0x20, Form::ABWW}},    {"EMY", {0x21, Form::AN}},
            {"EMX", {0x22, Form::AN}},       {"NEG", {0x23, Form::AB}},
            {"SWAP", {0x24, Form::AB}},      {"PUSH", {0x25, Form::B}},
            {"POP", {0x26, Form::B}},        {"ANCHA", {0x27, Form::B}},
            {"ANCHB", {0x28, Form::B}},      {"LOADP", {0x29, Form::Load}},
            {"BEGIN", {0x2A, Form::B}},      {"CLOSE", {0x2B, Form::N}},
            {"NOP", {0x2C, Form::None}},     {"END", {0x2D, Form::None}},
            {"NORMPT", {0x2F, Form::ABW}},   {"FRACY", {0x48, Form::ABW}},
            {"FRACX", {0x49, Form::ABW}},    {"FRAC", {0x4A, Form::ABWW}},
            {"NORMPAIR", {0x4E, Form::ABW}}, {"NORMVEC", {0x4F, Form::ABW}},
            {"LERP", {0x50, Form::KABWW}},   {"FRAMEPT", {0x60, Form::KABWW}},
            {"HEDGE", {0x70, Form::KAB}},    {"VEDGE", {0x80, Form::KAB}},
            {"SUMDIF", {0x90, Form::KAB}},   {"NEXTADDY", {0xA0, Form::AB}},
            {"NEXTADDX", {0xA1, Form::AB}},  {"NEXTADD", {0xA2, Form::AB}},
            {"NEXTSUBUY", {0xA3, Form::AB}}, {"NEXTSUBUX", {0xA4, Form::AB}},
            {"NEXTSUB", {0xA5, Form::AB}},   {"NEXTSUBY", {0xA9, Form::AB}},
            {"ADDY", {0xAC, Form::AB}},      {"ADDX", {0xAD, Form::AB}},
            {"ADD", {0xAE, Form::AB}},       {"SUBUY", {0xAF, Form::AB}},
            {"SUBUX", {0xB0, Form::AB}},     {"SUBU", {0xB1, Form::AB}},
            {"ADDY32", {0xB4, Form::AB}},    {"SUBY", {0xB5, Form::AB}},
            {"UPY", {0xB8, Form::B}},        {"UPX", {0xB9, Form::B}},
            {"DOWNY", {0xBA, Form::B}},      {"DOWNX", {0xBB, Form::B}},
            {"STOP", {0x00, Form::None}},    {"WORD", {0x00, Form::Word}},
        };
        const char* generators[] = {"AXIS", "REL", "BOX", "BOXM", "FOOT", "FOOTM"};
        for (int g = 0; g < 6; ++g) {
            // Six families of four consecutive opcodes from 0x30. BOX (g = 2) gives BOXA 0x38,
            // BOXAE 0x39, BOXB 0x3A and BOXBE 0x3B, and FOOTM ends at 0x47, just below FRACY.
            const std::uint8_t base = std::uint8_t(0x30 + 4 * g);
            const std::string n = generators[g];
            m[n + "A"] = {base, Form::Gen};
            m[n + "AE"] = {std::uint8_t(base + 1), Form::Gen};
            m[n + "B"] = {std::uint8_t(base + 2), Form::Gen};
            m[n + "BE"] = {std::uint8_t(base + 3), Form::Gen};
        }
        return m;
    }();
    return table;
}

const std::map<std::string, int>& LoadKinds() {
    // Named values of the kind nibble of a LOADP load; other kinds 0-15 are given as numbers.
    static const std::map<std::string, int> kinds = {{"p", 0},   {"wy", 2},   {"wmy", 3}, {"wx", 4},
                                                     {"wmx", 5}, {"skip", 6}, {"none", 7}};
    return kinds;
}

void Push16(ByteVector& b, std::int64_t v) {
    // Stores the low byte first, in two's complement for negatives: -3 gives FD FF, and 65535 and
    // -1 both give FF FF.
    b.push_back(std::uint8_t(v & 0xFF));
    b.push_back(std::uint8_t((v >> 8) & 0xFF));
}

} // namespace

// Parses every line into code words and PARAMS words. It then prefixes an 8-byte header (total
// length, a zero word, the point count and the parameter count), followed by the parameters and
// the code. Error line numbers count from firstLine + 1, so firstLine is the line before the first
// body line.
bool AssembleStrokeProgram(const std::vector<std::string>& lines, int firstLine,
                           std::uint32_t points, ByteVector* program, std::string* error) {
    std::vector<std::int64_t> params;
    ByteVector code;
    int lineNo = firstLine;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    for (const std::string& line : lines) {
        ++lineNo;
        const auto w = Words(line);
        if (w.empty())
            continue;
        std::string name = w[0];
        // Upper-casing makes mnemonics and PARAMS case-insensitive.
        std::transform(name.begin(), name.end(), name.begin(), ::toupper);
        // PARAMS lines may appear anywhere and any number of times; their words accumulate in
        // order and are all placed before the code.
        if (name == "PARAMS") {
            for (std::size_t i = 1; i < w.size(); ++i) {
                std::int64_t v;
                if (!ParseInteger(w[i], &v) || v < 0 || v > 0xFFFF)
                    return fail("parameter words are numbers 0-65535");
                params.push_back(v);
            }
            continue;
        }
        const auto found = Mnemonics().find(name);
        if (found == Mnemonics().end())
            return fail("unknown instruction \"" + w[0] + "\"");
        const TMnemonic m = found->second;
        // n counts the operands. Every case checks n before its helpers index w, and the ||
        // short-circuit keeps regs and imms from reading past the words.
        const std::size_t n = w.size() - 1;
        std::int64_t r[3] = {0, 0, 0}, imm[2] = {0, 0};
        auto regs = [&](std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) {
                if (!Register(w[1 + i], &r[i]))
                    return false;
            }
            return true;
        };
        auto imms = [&](std::size_t from, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) {
                // The range -32768..65535 accepts both signed and unsigned spellings of a 16-bit
                // value; Push16 keeps only its low 16 bits.
                if (!ParseInteger(w[from + i], &imm[i]) || imm[i] < -32768 || imm[i] > 65535)
                    return false;
            }
            return true;
        };
        auto word = [&](std::int64_t a, std::int64_t b, std::uint8_t op) {
            // Builds op << 8 | a << 4 | b, with a and b as nibbles. ADD r1 r2 gives 0xAE12, stored
            // as 12 AE.
            Push16(code, std::int64_t(op) << 8 | a << 4 | b);
        };
        const std::string usage = "operands of " + name + " are wrong";
        switch (m.form) {
        case Form::AB:
            if (n != 2 || !regs(2))
                return fail(usage + ": rA rB");
            word(r[0], r[1], m.op);
            break;
        case Form::AW:
        case Form::AWW: {
            const std::size_t k = m.form == Form::AW ? 1 : 2;
            if (n != 1 + k || !regs(1) || !imms(2, k))
                return fail(usage + ": rA and " + std::to_string(k) + " number(s)");
            // The register sits in the upper nibble and the lower nibble stays zero; one or two
            // immediate words follow.
            word(r[0], 0, m.op);
            for (std::size_t i = 0; i < k; ++i)
                Push16(code, imm[i]);
            break;
        }
        case Form::ABW:
        case Form::ABWW: {
            const std::size_t k = m.form == Form::ABW ? 1 : 2;
            if (n != 2 + k || !regs(2) || !imms(3, k))
                return fail(usage + ": rA rB and " + std::to_string(k) + " number(s)");
            word(r[0], r[1], m.op);
            for (std::size_t i = 0; i < k; ++i)
                Push16(code, imm[i]);
            break;
        }
        case Form::B:
            if (n != 1 || !regs(1))
                return fail(usage + ": rB");
            // A single register goes in the lower nibble.
            word(0, r[0], m.op);
            break;
        case Form::AN:
            // The second operand goes through Register, so a number 0-15 and an r-name are
            // accepted alike.
            if (n != 2 || !regs(1) || !Register(w[2], &r[1]))
                return fail(usage + ": rA and a number 0-15");
            word(r[0], r[1], m.op);
            break;
        case Form::N:
            if (n != 1 || !Register(w[1], &r[0]))
                return fail(usage + ": a number 0-15");
            word(0, r[0], m.op);
            break;
        case Form::None:
            if (n != 0)
                return fail(name + " takes no operands");
            word(0, 0, m.op);
            break;
        case Form::Word:
            if (n != 1 || !imms(1, 1))
                return fail("WORD takes one number");
            Push16(code, imm[0]);
            break;
        case Form::KAB:
        case Form::KABWW: {
            // The opcodes of these forms end in a zero nibble, which rK fills. HEDGE r2 r3 r4
            // gives op 0x72 and the word 0x7234.
            const std::size_t k = m.form == Form::KAB ? 0 : 2;
            if (n != 3 + k || !regs(3) || !imms(4, k))
                return fail(usage + ": rK rA rB" + (k ? " T U" : ""));
            word(r[1], r[2], std::uint8_t(m.op | r[0]));
            for (std::size_t i = 0; i < k; ++i)
                Push16(code, imm[i]);
            break;
        }
        case Form::Gen: {
            if (n < 2 || !regs(2) || (n - 2) % 2 != 0)
                return fail(usage + ": rA rB, then T U pairs");
            const std::size_t pairs = (n - 2) / 2;
            word(r[0], r[1], m.op);
            // After the word comes a count word of -(2 * pairs - 1), or 0 without pairs. Two pairs
            // write -3 (FD FF), then the four values.
            Push16(code, pairs == 0 ? 0 : -std::int64_t(2 * pairs - 1));
            for (std::size_t i = 0; i < 2 * pairs; ++i) {
                std::int64_t v;
                if (!ParseInteger(w[3 + i], &v) || v < -32768 || v > 65535)
                    return fail("pair values are numbers");
                Push16(code, v);
            }
            break;
        }
        case Form::Load: {
            // At most 127 loads are allowed, so minus the count fits the low byte as 0x81 or
            // above.
            if (n == 0 || n > 127)
                return fail("LOADP needs 1-127 KIND:rD loads");
            std::vector<std::int64_t> loads;
            for (std::size_t i = 1; i < w.size(); ++i) {
                const auto colon = w[i].find(':');
                std::int64_t kind = -1, reg;
                if (colon != std::string::npos) {
                    const std::string k = w[i].substr(0, colon);
                    if (const auto named = LoadKinds().find(k); named != LoadKinds().end())
                        kind = named->second;
                    else if (!ParseInteger(k, &kind) || kind < 0 || kind > 15)
                        kind = -1;
                }
                // A load without a colon keeps kind -1 and fails here, before its register text is
                // taken.
                if (kind < 0 || !Register(w[i].substr(colon + 1), &reg))
                    return fail("loads are KIND:rD (KIND p, wy, wmy, wx, wmx, skip, none or 0-15)");
                // Each load is one byte, with the kind in the upper nibble and the register below
                // it: wy:r2 gives 0x22.
                loads.push_back(kind << 4 | reg);
            }
            word(0, 0, m.op);
            // The low byte of the instruction word becomes minus the load count. The loads then go
            // two to a word, the first in the high byte, with an odd last load padded by 0. LOADP
            // p:r1 wy:r2 gives bytes FE 29 22 01.
            code.back() = std::uint8_t(m.op);
            code[code.size() - 2] = std::uint8_t(-std::int64_t(loads.size()));
            for (std::size_t i = 0; i < loads.size(); i += 2)
                Push16(code, loads[i] << 8 | (i + 1 < loads.size() ? loads[i + 1] : 0));
            break;
        }
        }
    }
    // These limits are checked only after all lines are read, so their errors name the last line.
    // The 2048 bytes include the 8-byte header.
    if (params.size() > 30)
        return fail("a program holds at most 30 parameter words");
    ByteVector out;
    const std::size_t total = 8 + 2 * params.size() + code.size();
    if (total > 2048)
        return fail("a program holds at most 2048 bytes");
    Push16(out, std::int64_t(total));
    Push16(out, 0);
    Push16(out, points);
    Push16(out, std::int64_t(params.size()));
    for (const std::int64_t p : params)
        Push16(out, p);
    out.insert(out.end(), code.begin(), code.end());
    *program = std::move(out);
    return true;
}

namespace {

// Size range of an entry: "S" (one size), "LO-HI", or "-HI" (every size up to HI).
bool EncodeSizes(const std::string& text, std::int32_t base, ByteVector* out) {
    std::int64_t lo, hi;
    const auto dash = text.find('-');
    if (dash == std::string::npos) {
        if (!ParseInteger(text, &lo) || lo < base || lo - base > 127)
            return false;
        out->push_back(std::uint8_t(0x80 | (lo - base)));
        return true;
    }
    if (!ParseInteger(text.substr(dash + 1), &hi) || hi < base || hi - base > 255)
        return false;
    if (dash == 0)
        lo = 0;
    else if (!ParseInteger(text.substr(0, dash), &lo) || lo < 1 || lo > hi || hi - lo > 255)
        return false;
    const std::int64_t u = hi - base;
    const std::int64_t d = hi - lo;
    if (lo != 0 && d == 0)
        return u <= 127 ? (out->push_back(std::uint8_t(0x80 | u)), true) : false;
    const std::int64_t l = lo == 0 ? 0 : d <= 6 ? d : 7;
    out->push_back(std::uint8_t((u < 15 ? u : 15) << 3 | l));
    if (u >= 15)
        out->push_back(std::uint8_t(u));
    if (l == 7)
        out->push_back(std::uint8_t(d));
    return true;
}

void Signed8Or16(ByteVector* out, std::int64_t v) {
    // Values -127..127 take one byte; anything else writes the escape 0x80 and then the 16-bit
    // value. 300 gives 80 2C 01, and -128 also takes the escape.
    if (v >= -127 && v <= 127) {
        out->push_back(std::uint8_t(std::int8_t(v)));
    } else {
        out->push_back(0x80);
        Push16(*out, v);
    }
}

// A signed field of bits bits with its escape value: the field, or the escape
// and the value in a following byte.
bool Field(std::int64_t v, int bits, std::uint32_t* field, std::optional<std::int64_t>* extra) {
    // The field holds -limit..limit in two's complement. Its most negative pattern, 1 << (bits -
    // 1), is the escape, which leaves the value to a following byte that must fit -128..127. With
    // 3 bits, -2 gives field 6, 5 gives field 4 plus a byte 5, and 200 fails.
    const std::int64_t limit = (1 << (bits - 1)) - 1; // the most negative value escapes
    if (v >= -limit && v <= limit) {
        *field = std::uint32_t(v) & ((1u << bits) - 1);
        return true;
    }
    if (v < -128 || v > 127)
        return false;
    *field = 1u << (bits - 1);
    *extra = v;
    return true;
}

} // namespace

// Each line is one entry: its encoded sizes, then its op. The entry goes to the gray or the mono
// list according to the line's first word. The result opens with one count byte per list, where
// 255 stands for a larger count given as a 16-bit word after both bytes (gray's first). The gray
// entries follow, then the mono entries. firstLine numbers errors as in AssembleStrokeProgram.
bool AssembleAdjustProgram(const std::vector<std::string>& lines, int firstLine, std::int32_t base,
                           ByteVector* program, std::string* error) {
    ByteVector gray, mono;
    std::uint32_t grayCount = 0, monoCount = 0;
    int lineNo = firstLine;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    // The op bytes here stay below 0x80, and move's first byte always has 0x80 set. Each operand
    // is one byte, 0-255.
    static const std::map<std::string, std::pair<int, int>> kOps = {
        // name -> (op byte, number of operand bytes)
        {"leave", {1, 1}},        {"keep", {2, 2}},         {"nothing", {3, 3}},
        {"width", {5, 3}},        {"same-y", {6, 2}},       {"same-x", {7, 2}},
        {"diagonal", {8, 2}},     {"average", {9, 2}},      {"mid", {10, 4}},
        {"mid-x", {11, 4}},       {"mid-y", {12, 4}},       {"copy", {13, 4}},
        {"copy-x", {14, 4}},      {"copy-y", {15, 4}},      {"snap-x", {16, 4}},
        {"snap-y", {17, 4}},      {"snap-x-late", {18, 4}}, {"snap-y-late", {19, 4}},
        {"separate-x-", {20, 0}}, {"separate-x+", {21, 0}}, {"separate-y-", {22, 0}},
        {"separate-y+", {23, 0}}, {"end-style-8", {24, 2}}, {"end-style-2", {25, 2}},
        {"end-style-4", {26, 2}}, {"end-style-1", {27, 2}}, {"cancel", {28, 0}},
        {"stop", {0, 0}},
    };
    for (const std::string& line : lines) {
        ++lineNo;
        const auto w = Words(line);
        if (w.empty())
            continue;
        if (w.size() < 3 || (w[0] != "gray" && w[0] != "mono"))
            return fail("entries are gray|mono SIZES OP OPERANDS");
        ByteVector entry;
        if (!EncodeSizes(w[1], base, &entry))
            return fail("sizes are S, LO-HI or -HI, from the base size " + std::to_string(base) +
                        " on");
        std::int64_t lower = 0, upper = 0;
        {
            const auto dash = w[1].find('-');
            if (dash == std::string::npos) {
                ParseInteger(w[1], &lower);
                upper = lower;
            } else {
                ParseInteger(w[1].substr(dash + 1), &upper);
                if (dash > 0)
                    ParseInteger(w[1].substr(0, dash), &lower);
            }
        }
        const std::string& op = w[2];
        if (op == "move") {
            // move C P DX DY [ramp STEP:DX:DY ...]
            std::int64_t c, p, dx, dy;
            if (w.size() < 7 || !ParseInteger(w[3], &c) || !ParseInteger(w[4], &p) || !ParseInteger(w[5], &dx) ||
                !ParseInteger(w[6], &dy) || c < 0 || c > 255 || p < 0 || p > 255)
                return fail("move C P DX DY [ramp STEP:DX:DY ...]");
            const bool ramp = w.size() > 7;
            if (ramp && w[7] != "ramp")
                return fail("move C P DX DY [ramp STEP:DX:DY ...]");
            // Builds 0x80 | min(C, 31) << 2 | min(P, 3), adding a full byte for C of 31 or more
            // and for P of 3 or more. C 5, P 1 give 0x95; C 40, P 7 give FF 28 07.
            std::uint8_t o = 0x80;
            o |= std::uint8_t((c < 31 ? c : 31) << 2);
            o |= std::uint8_t(p < 3 ? p : 3);
            entry.push_back(o);
            if (c >= 31)
                entry.push_back(std::uint8_t(c));
            if (p >= 3)
                entry.push_back(std::uint8_t(p));
            // DX is doubled, with the ramp flag in bit 0, which halves its range. DX -3 with a
            // ramp gives -5, the single byte FB.
            const std::int64_t dxw = dx * 2 + (ramp ? 1 : 0);
            if (dxw < -32768 || dxw > 32767 || dy < -32768 || dy > 32767)
                return fail("moves lie in -16384..16383");
            Signed8Or16(&entry, dxw);
            Signed8Or16(&entry, dy);
            if (ramp) {
                if (lower >= upper)
                    return fail("a ramp needs a size range");
                // Steps count sizes up from the range's lower bound, and a step may not begin at
                // or past the upper bound.
                std::int64_t size = lower;
                for (std::size_t i = 8; i < w.size(); ++i) {
                    const auto a = w[i].find(':'), b = w[i].rfind(':');
                    std::int64_t step, rx, ry;
                    if (a == std::string::npos || a == b || !ParseInteger(w[i].substr(0, a), &step) ||
                        !ParseInteger(w[i].substr(a + 1, b - a - 1), &rx) ||
                        !ParseInteger(w[i].substr(b + 1), &ry) || step < 0 || step > 255)
                        return fail("ramp steps are STEP:DX:DY");
                    if (size >= upper)
                        return fail("the ramp passes the upper size");
                    std::uint32_t f1, f2, f3;
                    std::optional<std::int64_t> e1, e2;
                    // The short form is one byte, step << 6 | rx << 3 | ry, with 3-bit fields. The
                    // top bits 11 are left to the long form, so only steps 0-2 fit, and a byte of
                    // 0, which is the ramp's end mark, is refused. Step 1, DX 2, DY -1 give 0x57.
                    const bool small = step <= 3 && Field(rx, 3, &f1, &e1) &&
                                       Field(ry, 3, &f2, &e2) &&
                                       ((step << 6) | f1 << 3 | f2) != 0 && (step << 6) < 0xC0;
                    if (small) {
                        entry.push_back(std::uint8_t(step << 6 | f1 << 3 | f2));
                        if (e1)
                            entry.push_back(std::uint8_t(std::int8_t(*e1)));
                        if (e2)
                            entry.push_back(std::uint8_t(std::int8_t(*e2)));
                    } else {
                        // Field may have set escapes while the short form was tried, so they are
                        // cleared before the 5-bit fields are taken.
                        e1.reset();
                        e2.reset();
                        if (!Field(rx, 5, &f1, &e1) || !Field(ry, 5, &f2, &e2))
                            return fail("ramp moves lie in -128..127");
                        std::uint32_t high = 0, top = 0;
                        bool escape = false;
                        // The long form is 0xC0 | high | rx, then top << 5 | ry. top is the step
                        // itself for steps 0-7; for 8-14 it is the step minus 8 with high set;
                        // beyond 14 it is 7 with high set, plus a step byte. Step 10, DX 1, DY 2
                        // give E1 42.
                        if (step <= 7) {
                            top = std::uint32_t(step);
                        } else if (step <= 14) {
                            high = 0x20;
                            top = std::uint32_t(step - 8);
                        } else {
                            high = 0x20;
                            top = 7;
                            escape = true;
                        }
                        f3 = top << 5 | f2;
                        entry.push_back(std::uint8_t(0xC0 | high | f1));
                        entry.push_back(std::uint8_t(f3));
                        if (escape)
                            entry.push_back(std::uint8_t(step));
                        if (e1)
                            entry.push_back(std::uint8_t(std::int8_t(*e1)));
                        if (e2)
                            entry.push_back(std::uint8_t(std::int8_t(*e2)));
                    }
                    size += step;
                }
                // A ramp ending short of the upper bound is closed by a 0 byte; one reaching it
                // exactly gets none.
                if (size < upper)
                    entry.push_back(0);
            }
        } else {
            const auto found = kOps.find(op);
            if (found == kOps.end())
                return fail("unknown op \"" + op + "\"");
            const auto [code, operands] = found->second;
            // Ops other than move need exactly their operand count.
            if (w.size() != std::size_t(3 + operands))
                return fail(op + " takes " + std::to_string(operands) + " operand(s)");
            entry.push_back(std::uint8_t(code));
            for (int i = 0; i < operands; ++i) {
                std::int64_t v;
                if (!ParseInteger(w[3 + i], &v) || v < 0 || v > 255)
                    return fail("operands are numbers 0-255");
                entry.push_back(std::uint8_t(v));
            }
        }
        ByteVector& to = w[0] == "gray" ? gray : mono;
        (w[0] == "gray" ? grayCount : monoCount)++;
        to.insert(to.end(), entry.begin(), entry.end());
    }
    if (grayCount > 0xFFFF || monoCount > 0xFFFF)
        return fail("too many entries");
    ByteVector out;
    // A count of 255 or more writes 255 in its byte and the full count as a following 16-bit word.
    out.push_back(std::uint8_t(grayCount < 255 ? grayCount : 255));
    out.push_back(std::uint8_t(monoCount < 255 ? monoCount : 255));
    if (grayCount >= 255)
        Push16(out, grayCount);
    if (monoCount >= 255)
        Push16(out, monoCount);
    out.insert(out.end(), gray.begin(), gray.end());
    out.insert(out.end(), mono.begin(), mono.end());
    *program = std::move(out);
    return true;
}

namespace {

// The programs of block b (32 keys from first + 32 b on), by their place in it.
template <typename T>
std::vector<const T*> BlockOf(const std::vector<T>& programs, std::uint32_t first,
                              std::uint32_t last, std::uint32_t b, std::uint32_t T::*key,
                              bool* any) {
    // Slot i holds the program whose key is first + 32 * b + i. Keys past last are left out, and
    // when two programs share a key the later one wins. *any is only ever set here, so the caller
    // clears it.
    std::vector<const T*> in(32, nullptr);
    for (const T& p : programs) {
        const std::uint32_t k = p.*key;
        if (k >= first + 32 * b && k < first + 32 * (b + 1) && k <= last) {
            in[k - first - 32 * b] = &p;
            *any = true;
        }
    }
    return in;
}

} // namespace

ByteVector StrokeTable(std::uint32_t first, std::uint32_t last,
                       const std::vector<TStrokeProgram>& programs) {
    // last must not be below first. Each block holds 32 codes, so 0-70 gives 3 blocks.
    const std::uint32_t blocks = (last - first) / 32 + 1;
    ByteVector t = TableBytes(ofmt::kTables[ofmt::kTblGDLT].tag, ofmt::kGdltIndex + 4 * blocks);
    Put32(t, ofmt::kGdltFirst, first);
    Put32(t, ofmt::kGdltLast, last);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        bool any = false;
        const auto in = BlockOf(programs, first, last, b, &TStrokeProgram::code, &any);
        if (!any) {
            // Blocks without programs get kAbsent in the index and take no space.
            Put32(t, ofmt::kGdltIndex + 4 * b, ofmt::kAbsent);
            continue;
        }
        while (t.size() % 4 != 0)
            t.push_back(0);
        const std::size_t block = t.size();
        Put32(t, ofmt::kGdltIndex + 4 * b, std::uint32_t(block));
        // A block is 4-aligned and opens with 32 16-bit offsets from its start, with 0x7FFF for a
        // missing code. The first program therefore starts at 64, and each program is padded to
        // even length.
        t.resize(block + 64, 0);
        for (int k = 0; k < 32; ++k) {
            if (in[k] == nullptr) {
                Put16(t, block + 2 * k, 0x7FFF);
                continue;
            }
            Put16(t, block + 2 * k, std::uint16_t(t.size() - block));
            t.insert(t.end(), in[k]->bytes.begin(), in[k]->bytes.end());
            if (t.size() % 2)
                t.push_back(0);
        }
    }
    return t;
}

ByteVector AdjustTable(std::uint32_t first, std::uint32_t last, std::uint32_t base,
                       const std::vector<TAdjustProgram>& programs) {
    const std::uint32_t blocks = (last - first) / 32 + 1;
    // The header is 92 bytes, with first, last and base at 16, 20 and 24, followed by the 32-bit
    // block offsets.
    ByteVector t = TableBytes(ofmt::kTables[ofmt::kTblKJHT].tag, 92 + 4 * blocks);
    Put32(t, ofmt::kKjhtVersion, ofmt::kKjhtVersionValue);
    Put32(t, 16, first);
    Put32(t, 20, last);
    Put32(t, 24, base);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        bool any = false;
        const auto in = BlockOf(programs, first, last, b, &TAdjustProgram::glyph, &any);
        // A block without programs keeps offset 0, and a missing glyph within a block keeps entry
        // 0. Neither blocks nor programs are padded here.
        if (!any)
            continue; // 0: no program in the block
        const std::size_t block = t.size();
        Put32(t, 92 + 4 * b, std::uint32_t(block));
        t.resize(block + 64, 0);
        for (int k = 0; k < 32; ++k) {
            if (in[k] == nullptr)
                continue;
            Put16(t, block + 2 * k, std::uint16_t(t.size() - block));
            t.insert(t.end(), in[k]->bytes.begin(), in[k]->bytes.end());
        }
    }
    return t;
}

// Works in two passes. The first lifts the stroke statements out of the text, leaving a blank line
// for every statement and block line so that ParseOutlineDescription reports the same line
// numbers; it assembles program and adjust blocks at once. Each "face" line starts a new set of
// statements, matched to the parsed faces by order. The second pass resolves stroke-glyph lines,
// which need the face's first glyph, and builds each face's GDLT and KJHT tables.
bool ParseStrokeSource(const std::string& text, std::vector<TFaceSpec>* faces, std::string* error) {
    // First pass: the outline description's own lines (others blanked, so
    // line numbers stay), and the stroke statements by face.
    struct TFaceStrokes {
        std::optional<std::pair<std::uint32_t, std::uint32_t>> strokeRange;
        // Holds the first glyph, the last glyph and the base size.
        std::optional<std::array<std::uint32_t, 3>> adjustRange;
        std::vector<TStrokeProgram> programs;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pointCounts; // code, points
        std::vector<TAdjustProgram> adjusts;
        // Held until the faces are parsed, together with their line numbers for errors.
        std::vector<std::pair<int, std::vector<std::string>>> glyphs; // line, words
    };
    std::vector<TFaceStrokes> strokes;
    std::istringstream in(text);
    std::string line, description;
    std::vector<std::string> all;
    while (std::getline(in, line))
        all.push_back(line);
    auto fail = [&](int lineNo, const std::string& why) {
        *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        const int lineNo = int(i) + 1;
        const auto w = Words(all[i]);
        const std::string key = w.empty() ? "" : w[0];
        // The face line itself still goes to the description, since it is not one of the
        // statements below.
        if (key == "face")
            strokes.emplace_back();
        const bool ours = key == "stroke-range" || key == "adjust-range" || key == "program" ||
                          key == "adjust" || key == "stroke-glyph";
        if (!ours) {
            description += all[i] + "\n";
            continue;
        }
        description += "\n";
        if (strokes.empty())
            return fail(lineNo, "\"" + key + "\" before any face");
        TFaceStrokes& fs = strokes.back();
        std::int64_t a = 0, b = 0, c = 0;
        if (key == "stroke-range") {
            // Requires FIRST <= LAST <= 0xFFFFFF.
            if (w.size() != 3 || !ParseInteger(w[1], &a) || !ParseInteger(w[2], &b) || a < 0 || b < a ||
                b > 0xFFFFFF)
                return fail(lineNo, "stroke-range FIRST LAST");
            fs.strokeRange = {std::uint32_t(a), std::uint32_t(b)};
        } else if (key == "adjust-range") {
            if (w.size() != 4 || !ParseInteger(w[1], &a) || !ParseInteger(w[2], &b) || !ParseInteger(w[3], &c) ||
                a < 0 || b < a || b > 0xFFFF || c < 0 || c > 255)
                return fail(lineNo, "adjust-range FIRST LAST BASE");
            fs.adjustRange =
                std::array<std::uint32_t, 3>{std::uint32_t(a), std::uint32_t(b), std::uint32_t(c)};
        } else if (key == "stroke-glyph") {
            fs.glyphs.push_back({lineNo, w});
        } else {
            // A block up to its "end" line.
            std::vector<std::string> body;
            std::size_t j = i + 1;
            // The body runs to the first line whose first word is "end"; a missing "end" is
            // reported at the opening line.
            for (; j < all.size(); ++j) {
                const auto wj = Words(all[j]);
                if (!wj.empty() && wj[0] == "end")
                    break;
                body.push_back(all[j]);
            }
            if (j == all.size())
                return fail(lineNo, "\"" + key + "\" without its \"end\"");
            if (key == "program") {
                // Allows 1-9 points. The assembler numbers the body from lineNo + 1 and leaves its
                // own message in error.
                if (w.size() != 3 || !ParseInteger(w[1], &a) || !ParseInteger(w[2], &b) || a < 0 || b < 1 ||
                    b > 9)
                    return fail(lineNo, "program CODE POINTS (1-9 stroke points)");
                TStrokeProgram p;
                p.code = std::uint32_t(a);
                if (!AssembleStrokeProgram(body, lineNo, std::uint32_t(b), &p.bytes, error))
                    return false;
                fs.programs.push_back(std::move(p));
                fs.pointCounts.push_back({std::uint32_t(a), std::uint32_t(b)});
            } else {
                if (w.size() != 2 || !ParseInteger(w[1], &a) || a < 0)
                    return fail(lineNo, "adjust GLYPH");
                // The adjust-range must come first in the same face, because its BASE is needed to
                // encode the sizes.
                if (!fs.adjustRange)
                    return fail(lineNo, "adjust before adjust-range");
                TAdjustProgram p;
                p.glyph = std::uint32_t(a);
                if (!AssembleAdjustProgram(body, lineNo, std::int32_t((*fs.adjustRange)[2]),
                                           &p.bytes, error))
                    return false;
                fs.adjusts.push_back(std::move(p));
            }
            // Adds one blank line for each body line and for the "end" line. i stops on the end
            // line, which the loop's ++i then passes.
            for (; i < j; ++i)
                description += "\n";
        }
    }
    // Faces beyond the end of either list are left without stroke tables.
    if (!ParseOutlineDescription(description, faces, error))
        return false;
    for (std::size_t f = 0; f < strokes.size() && f < faces->size(); ++f) {
        TFaceStrokes& fs = strokes[f];
        TFaceSpec& face = (*faces)[f];
        for (const auto& [lineNo, w] : fs.glyphs) {
            // stroke-glyph INDEX CODE@X,Y[+X,Y...][/W,W...] ...
            std::int64_t index;
            // The index must lie within 0xFFBF of the face's first glyph.
            if (w.size() < 2 || !ParseInteger(w[1], &index) || index < face.firstGlyph ||
                index - face.firstGlyph > 0xFFBF)
                return fail(lineNo, "stroke-glyph needs an index from the first glyph on");
            std::vector<TComponentRef> refs;
            for (std::size_t k = 2; k < w.size(); ++k) {
                std::string token = w[k];
                TComponentRef ref;
                const auto at = token.find('@');
                std::int64_t code;
                if (at == std::string::npos || !ParseInteger(token.substr(0, at), &code) || code < 0)
                    return fail(lineNo, "components are CODE@X,Y[+X,Y...][/W...]");
                ref.code = std::uint32_t(code);
                // Coordinates and widths: X,Y, +X,Y ..., /W ... (commas became blanks).
                std::vector<std::int64_t> coords, widths;
                // Words split the token at its commas, so "5@10,20+30,40/3" arrives as 5@10, 20+30
                // and 40/3. The following words without '@' are joined back with commas, giving
                // 10,20+30,40/3.
                std::string rest = token.substr(at + 1);
                // Rejoin the blanked commas of this token from the following words.
                while (k + 1 < w.size() && w[k + 1].find('@') == std::string::npos) {
                    rest += "," + w[++k];
                }
                std::string cur;
                bool inWidths = false;
                // Empty pieces are skipped, so doubled separators pass. Values before the first
                // '/' are coordinates, and values after it are widths.
                auto flush = [&]() -> bool {
                    if (cur.empty())
                        return true;
                    std::int64_t v;
                    if (!ParseInteger(cur, &v) || v < 0 || v > 255)
                        return false;
                    (inWidths ? widths : coords).push_back(v);
                    cur.clear();
                    return true;
                };
                for (char ch : rest) {
                    // ',' and '+' separate alike; only '/' switches to widths.
                    if (ch == ',' || ch == '+' || ch == '/') {
                        if (!flush())
                            return fail(lineNo, "coordinates and widths are 0-255");
                        if (ch == '/')
                            inWidths = true;
                    } else {
                        cur += ch;
                    }
                }
                if (!flush() || coords.size() < 2 || coords.size() % 2 != 0)
                    return fail(lineNo, "components are CODE@X,Y[+X,Y...][/W...]");
                // The first pair is the anchor, and further coordinates, then widths, go to
                // stroke. 10,20+30,40/3 gives x 10, y 20 and stroke 30, 40, 3.
                ref.x = std::uint8_t(coords[0]);
                ref.y = std::uint8_t(coords[1]);
                for (std::size_t c2 = 2; c2 < coords.size(); ++c2)
                    ref.stroke.push_back(std::uint8_t(coords[c2]));
                for (const std::int64_t v : widths)
                    ref.stroke.push_back(std::uint8_t(v));
                // The program decides how many points and widths the record holds.
                for (const TStrokeProgram& p : fs.programs) {
                    if (p.code != ref.code)
                        continue;
                    // Reads the points and the parameter count from bytes 4-5 and 6-7 of the
                    // assembled header. All the pairs, anchor included, must equal the points, and
                    // the widths must equal the parameters. A code with no program is not checked.
                    const std::size_t points = p.bytes[4] | p.bytes[5] << 8;
                    const std::size_t params = p.bytes[6] | p.bytes[7] << 8;
                    if (coords.size() / 2 != points || widths.size() != params)
                        return fail(lineNo, "component " + std::to_string(code) + " needs " +
                                                std::to_string(points) + " points and " +
                                                std::to_string(params) + " widths");
                }
                refs.push_back(std::move(ref));
            }
            // A later stroke-glyph for the same index replaces the earlier one.
            const std::size_t slot = std::size_t(index - face.firstGlyph);
            if (face.glyphs.size() <= slot)
                face.glyphs.resize(slot + 1);
            face.glyphs[slot] = refs;
        }
        if (!fs.programs.empty() && !fs.strokeRange)
            return fail(1, "stroke programs need a stroke-range");
        if (fs.strokeRange) {
            for (const TStrokeProgram& p : fs.programs) {
                if (p.code < fs.strokeRange->first || p.code > fs.strokeRange->second)
                    return fail(1, "program " + std::to_string(p.code) +
                                       " lies outside the stroke-range");
            }
            // The stroke table covers the whole stroke-range; programs with codes outside it have
            // already been refused.
            face.tables.push_back(
                {ofmt::kTables[ofmt::kTblGDLT].tag,
                 StrokeTable(fs.strokeRange->first, fs.strokeRange->second, fs.programs)});
        }
        if (fs.adjustRange) {
            for (const TAdjustProgram& p : fs.adjusts) {
                if (p.glyph < (*fs.adjustRange)[0] || p.glyph > (*fs.adjustRange)[1])
                    return fail(1, "adjust " + std::to_string(p.glyph) +
                                       " lies outside the adjust-range");
            }
            face.tables.push_back({ofmt::kTables[ofmt::kTblKJHT].tag,
                                   AdjustTable((*fs.adjustRange)[0], (*fs.adjustRange)[1],
                                               (*fs.adjustRange)[2], fs.adjusts)});
        }
    }
    return true;
}

// Follows the chain of sub-font headers from the start of image. Each header begins with the
// marker in the low 16 bits of a little-endian word and holds at +4 the distance to the next
// header. The walk stops at a next of 0, at one leading to or past the end, or at a header without
// the marker. The image is then padded to 4 bytes, and the last header's next field at kHdrNext is
// pointed at the appended faces. Returns false, with image unchanged, when image does not open
// with a header.
bool AppendFaces(ByteVector* image, const ByteVector& faces) {
    auto u32 = [&](std::size_t at) {
        return std::uint32_t((*image)[at]) | std::uint32_t((*image)[at + 1]) << 8 |
               std::uint32_t((*image)[at + 2]) << 16 | std::uint32_t((*image)[at + 3]) << 24;
    };
    std::size_t pos = 0, last = 0;
    bool any = false;
    while (pos + 8 <= image->size() && (u32(pos) & 0xFFFF) == ofmt::kSubFontMarker) {
        any = true;
        last = pos;
        const std::uint32_t next = u32(pos + 4);
        if (next == 0 || pos + next >= image->size())
            break;
        pos += next;
    }
    if (!any)
        return false;
    while (image->size() % 4 != 0)
        image->push_back(0);
    // Example: headers at 0 (next 0x100) and 0x100 (next 0) with image size 0x1F2. Padding brings
    // the size to 0x1F4, so the stored distance is 0xF4.
    Put32(*image, last + ofmt::kHdrNext, std::uint32_t(image->size() - last));
    image->insert(image->end(), faces.begin(), faces.end());
    return true;
}

} // namespace tools
