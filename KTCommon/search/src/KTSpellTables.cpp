// Constant tables of the spelling check, the hint texts of its result list,
// and the pure operations on them: phonetic strings, the phonetic distance of
// two words and the respellings of an input.
//
// Phonetic distance: two phonetic strings are walked together; equal codes
// cost nothing; for a different code of B the cost depends on how near in A
// the same code or a code of the same class stands (next or previous: 1 or 2,
// two away: 4 or the base cost of the word length, nowhere near: twice the
// base cost). Runs of separators are skipped where the strings differ, so
// spacing and punctuation barely count.
//
// Respellings: the input itself; each beginning rule whose pattern is a
// prefix; each ending rule whose pattern is a suffix (an empty pattern
// appends); each single-letter confusion that occurs, replacing every
// occurrence with a cost that runs on from rule to rule; then every
// beginning rule combined with every ending rule and with every single-letter
// rule. Sixty respellings at most.
#include "KTCommon/KTSpellTables.h"

#include <algorithm>

namespace ktspell {

// Builds the spelling check's respellings and phonetic comparisons from constant rule and code
// tables, and the hint text of its result list. AscToPhone turns a word into a zero-ended code
// string through m_Disp2Phon, CmpPhStr scores two such strings with a cost that PhonErrCost scales
// by length, and MakeSpellVariants feeds the input through ApplyEnds and ApplyLetters into a
// capped VariantList. The rule tables are walked up to their row with cost 0 and null strings, so
// that sentinel, not the declared size, fixes how many rules are read. GetHintString picks one
// zero-ended token string by flag bits and may append a second.
const BYTE m_Disp2Phon[32] = {0x10, 0x10, 0x10, 0x01, 0x02, 0x03, 0x04, 0x11, 0x05, 0x06, 0x07,
                              0x21, 0x16, 0x13, 0x08, 0x09, 0x19, 0x31, 0x15, 0x23, 0x18, 0x0B,
                              0x0C, 0x41, 0x12, 0x0E, 0x0F, 0x51, 0x1B, 0x10, 0x00, 0x00};

// Positions 0-35 of the packed headword alphabet; the digits and the exclamation mark at 36-45
// take the separator like the other non-letters (position 35 keeps its 0x00).
const BYTE m_SpellCompresPhontic[46] = {
    0x11, 0x21, 0x01, 0x19, 0x0B, 0x0C, 0x18, 0x08, 0x31, 0x51, 0x03, 0x10, 0x04, 0x10, 0x10, 0x10,
    0x41, 0x09, 0x06, 0x07, 0x15, 0x02, 0x05, 0x13, 0x12, 0x0E, 0x1B, 0x0F, 0x16, 0x23, 0x10, 0x10,
    0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10};

// Indexed by word length minus one through PhonErrCost; the values fall as the length grows and
// all lengths of 16 and more share the last value 4, so a mismatch in a short word weighs more.
const BYTE m_EngPhonErrs[32] = {16, 14, 13, 13, 12, 11, 10, 9, 8, 7, 7, 6, 6, 5, 5, 4,
                                4,  4,  4,  4,  4,  4,  4,  4, 4, 4, 4, 4, 4, 4, 4, 4};

// Entry k keeps the low k+1 bits; PackedCode masks a code of `bits` bits with entry bits-1.
const BYTE m_DicTypeMask[8] = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

const DWORD m_JapIndexType[5] = {2, 4, 0x4000, 0x8000, 0};

// Ending rules, read by ApplyEnds with prefix false: a pattern that ends the word is cut off and
// the replacement put in its place, dwCost being the rule's cost.
const tagPrefixSubs m_EngEndPhonetics[49] = {
    {1, "K", "X"},         {1, "X", "K"},      {1, "KS", "X"},     {1, "X", "KS"},
    {1, "CE", "SS"},       {1, "SS", "CE"},    {1, "ANT", "ENT"},  {1, "ENT", "ANT"},
    {1, "SON", "THON"},    {1, "THON", "SON"}, {1, "CY", "SY"},    {1, "SY", "CY"},
    {2, "CKS", "X"},       {1, "K", "CK"},     {1, "CUT", "CUIT"}, {1, "EEK", "IQUE"},
    {1, "FER", "PHER"},    {1, "FIN", "PHN"},  {2, "GHT", "TE"},   {2, "IST", "HIST"},
    {2, "CH", "TCH"},      {2, "EN", "TEN"},   {2, "FF", "PH"},    {2, "FF", "GH"},
    {1, "NE", "GN"},       {1, "SE", "CE"},    {1, "SY", "CY"},    {2, "TE", "GHT"},
    {1, "E", ""},          {1, "F", "PH"},     {1, "F", "GH"},     {1, "M", "MB"},
    {1, "M", "MN"},        {1, "N", "GN"},     {2, "T", "GHT"},    {1, "S", "CE"},
    {1, "TOM", "TUMN"},    {1, "JER", "DGER"}, {1, "UME", "OOM"},  {1, "CHER", "TCHER"},
    {1, "ANDER", "ENDAR"}, {1, "AME", "AIM"},  {1, "ANE", "AIN"},  {1, "AY", "EIGH"},
    {1, "R", "ER"},        {1, "U", "EW"},     {1, "", "E"},       {1, "", "E"},
    {0, nullptr, nullptr}};

// Beginning rules, read by ApplyEnds with prefix true; many patterns appear in more than one row,
// so one prefix of the input can yield several respellings.
const tagPrefixSubs m_EngStrPhonetics[340] = {
    {1, "BA", "BU"},     {1, "JA", "JU"},     {1, "PA", "PU"},     {1, "PU", "PO"},
    {1, "PA", "PO"},     {1, "CA", "CE"},     {1, "MO", "ME"},     {2, "INA", "INO"},
    {1, "HAI", "HY"},    {1, "HAY", "HY"},    {1, "PAI", "PY"},    {1, "PAY", "PY"},
    {3, "VA", "BU"},     {3, "VA", "BA"},     {1, "SUP", "SUB"},   {1, "SUB", "SUP"},
    {3, "SUP", "SUBP"},  {3, "SUBP", "SUP"},  {1, "EX", "EC"},     {1, "EC", "EX"},
    {2, "INC", "INS"},   {2, "INS", "INC"},   {2, "PUR", "PR"},    {3, "AB", "ABB"},
    {3, "AC", "AO"},     {3, "AC", "EX"},     {1, "AD", "ADD"},    {1, "AF", "APH"},
    {3, "AI", "AE"},     {1, "AJ", "ADJ"},    {3, "AK", "AQU"},    {3, "AKW", "AQU"},
    {1, "AL", "ALL"},    {1, "AN", "ANN"},    {1, "AP", "APP"},    {3, "AQ", "ACQ"},
    {1, "AR", "ARR"},    {3, "AS", "AC"},     {1, "AS", "ASS"},    {1, "AT", "ATT"},
    {3, "AW", "AU"},     {3, "ABB", "AB"},    {1, "ACS", "ASC"},   {1, "ALL", "AL"},
    {1, "AMM", "AM"},    {1, "ANN", "AN"},    {1, "APP", "AP"},    {3, "AUG", "AUX"},
    {2, "A", "AI"},      {3, "A", "AU"},      {3, "A", "O"},       {6, "A", "E"},
    {4, "A", "AC"},      {1, "A", "AA"},      {3, "BA", "BO"},     {1, "BE", "BEA"},
    {3, "BE", "BA"},     {3, "BE", "BU"},     {3, "BI", "BE"},     {1, "BI", "BY"},
    {1, "BI", "BUI"},    {1, "BI", "BUY"},    {3, "BO", "BU"},     {1, "BU", "BOU"},
    {1, "BY", "BI"},     {1, "BAR", "BARR"},  {2, "BAT", "BA"},    {1, "BEA", "BEE"},
    {1, "BER", "BIR"},   {3, "BIS", "BAS"},   {3, "BIS", "BUS"},   {1, "BOO", "BOU"},
    {1, "BOO", "BU"},    {1, "BOW", "BOU"},   {1, "BUR", "BER"},   {2, "BUR", "BOR"},
    {1, "BUS", "BUZ"},   {1, "BYS", "BIC"},   {1, "BROS", "BROC"}, {4, "CA", "CO"},
    {3, "CI", "CY"},     {3, "CL", "CHL"},    {1, "CU", "COU"},    {3, "CHE", "CHA"},
    {3, "CHE", "CHI"},   {1, "COM", "COMM"},  {1, "CON", "COM"},   {1, "CON", "CONN"},
    {1, "COO", "COU"},   {1, "COR", "CORR"},  {1, "CALL", "CAL"},  {1, "CANN", "CAN"},
    {1, "CARR", "CAR"},  {1, "CAR", "CHAR"},  {1, "CONS", "CONC"}, {3, "C", "CH"},
    {6, "C", "K"},       {6, "C", "S"},       {3, "DA", "DE"},     {3, "DA", "DO"},
    {3, "DE", "DI"},     {3, "DI", "DE"},     {3, "DI", "DIE"},    {3, "DI", "DY"},
    {3, "DU", "DOU"},    {1, "DES", "DEC"},   {1, "DIS", "DISS"},  {1, "DESS", "DES"},
    {3, "DISS", "DIS"},  {1, "EF", "EFF"},    {3, "EK", "EC"},     {3, "EM", "IMM"},
    {3, "EX", "AC"},     {3, "EX", "EXH"},    {1, "ECC", "EC"},    {1, "ELL", "EL"},
    {1, "ENN", "EN"},    {2, "ENU", "ENOU"},  {2, "EXA", "EXE"},   {3, "EXS", "EX"},
    {1, "EXS", "EXC"},   {3, "E", "AE"},      {3, "E", "EA"},      {3, "E", "ET"},
    {6, "E", "I"},       {2, "FA", "FE"},     {2, "FE", "FA"},     {2, "FE", "FI"},
    {2, "FE", "FU"},     {1, "FEI", "FA"},    {3, "FI", "PHY"},    {1, "FU", "FOU"},
    {1, "FOR", "FORE"},  {1, "FOU", "FO"},    {1, "FORE", "FOR"},  {1, "FORR", "FOR"},
    {3, "F", "PH"},      {3, "GA", "GUE"},    {3, "GI", "GY"},     {3, "GO", "GAU"},
    {3, "GU", "GO"},     {1, "GAL", "GALL"},  {3, "GER", "JOUR"},  {3, "G", "GH"},
    {3, "G", "GU"},      {3, "G", "J"},       {3, "HA", "HE"},     {3, "HE", "HA"},
    {2, "HE", "HEA"},    {3, "HI", "HE"},     {3, "HI", "HY"},     {3, "HU", "HE"},
    {3, "HU", "HO"},     {1, "HU", "WHO"},    {3, "HO", "HA"},     {3, "HAI", "HA"},
    {1, "HAC", "HATC"},  {3, "HAR", "HEAR"},  {3, "HIE", "HEI"},   {1, "HYF", "HYPH"},
    {1, "HERR", "HER"},  {1, "HOLL", "HOL"},  {1, "HOMM", "HOM"},  {3, "H", "WH"},
    {1, "IL", "ILL"},    {2, "ILL", "EL"},    {1, "IM", "IMM"},    {2, "IM", "IN"},
    {2, "IN", "IM"},     {3, "IS", "AIS"},    {1, "IMM", "IM"},    {3, "I", "AY"},
    {6, "I", "E"},       {3, "JE", "GI"},     {3, "JEU", "JUI"},   {1, "JIR", "GYR"},
    {3, "JU", "JE"},     {6, "J", "G"},       {3, "J", "GY"},      {2, "KI", "QUI"},
    {6, "KW", "QU"},     {3, "KA", "KI"},     {3, "KE", "KI"},     {3, "KN", "N"},
    {3, "K", "C"},       {3, "K", "CH"},      {3, "LA", "LE"},     {3, "LA", "LI"},
    {1, "LA", "LAU"},    {2, "LE", "LEA"},    {1, "LE", "LI"},     {2, "LI", "LE"},
    {2, "LI", "LY"},     {3, "LO", "LA"},     {3, "LO", "LU"},     {3, "LO", "LOO"},
    {1, "LOW", "LOU"},   {1, "LEE", "LEA"},   {3, "L", "LL"},      {3, "MA", "ME"},
    {3, "MA", "MO"},     {3, "ME", "MA"},     {2, "MERV", "MAV"},  {2, "MI", "MY"},
    {3, "MU", "ME"},     {3, "MU", "MO"},     {3, "MAN", "MON"},   {2, "MEE", "MEA"},
    {1, "MIS", "MISS"},  {1, "MALL", "MAL"},  {1, "MANN", "MAN"},  {2, "MEDE", "MEDI"},
    {1, "MELL", "MEL"},  {1, "METT", "MET"},  {1, "MILL", "MIL"},  {1, "MINN", "MIN"},
    {1, "MISS", "MIS"},  {1, "MONA", "MONO"}, {1, "MONN", "MON"},  {1, "MORR", "MOR"},
    {2, "MANA", "MANI"}, {1, "MEK", "MECH"},  {2, "NA", "NEIG"},   {1, "NAR", "NARC"},
    {1, "NAY", "NEIG"},  {2, "NUE", "NEU"},   {1, "NO", "GNO"},    {1, "NI", "NY"},
    {3, "N", "GN"},      {1, "N", "KN"},      {3, "N", "MN"},      {3, "N", "PN"},
    {1, "OC", "OCC"},    {1, "OF", "OFF"},    {3, "ON", "EN"},     {1, "OP", "OPP"},
    {3, "OS", "OC"},     {3, "OW", "OU"},     {1, "OBB", "OB"},    {1, "OPP", "OP"},
    {6, "O", "A"},       {6, "O", "AU"},      {2, "O", "OH"},      {3, "PA", "PE"},
    {3, "PI", "PY"},     {3, "PI", "PE"},     {3, "PI", "PA"},     {3, "PO", "PAU"},
    {3, "PU", "PE"},     {2, "PEE", "PEA"},   {2, "PER", "PAR"},   {3, "PER", "PRE"},
    {3, "PER", "PRO"},   {2, "PER", "PUR"},   {3, "PRA", "PRO"},   {3, "PRE", "PRO"},
    {3, "PRO", "PRE"},   {1, "PRO", "PROF"},  {2, "PSI", "PSY"},   {1, "PRES", "PREC"},
    {3, "RA", "RE"},     {2, "RI", "RE"},     {2, "REE", "REA"},   {1, "RECQ", "REQ"},
    {3, "REJ", "REG"},   {2, "RES", "REC"},   {2, "REZ", "RES"},   {1, "REPP", "REP"},
    {3, "R", "RH"},      {6, "R", "WR"},      {3, "SA", "SO"},     {1, "SA", "SU"},
    {3, "SC", "C"},      {1, "SC", "SCH"},    {2, "SC", "SK"},     {2, "SE", "SU"},
    {1, "SF", "SPH"},    {3, "SI", "SEI"},    {2, "SI", "SY"},     {2, "SK", "SC"},
    {2, "SK", "SCH"},    {2, "SK", "SQU"},    {3, "SY", "PSY"},    {1, "SER", "CER"},
    {1, "SEA", "SEE"},   {1, "SEE", "SEA"},   {1, "SER", "SUR"},   {1, "SIR", "SUR"},
    {2, "STE", "STU"},   {1, "SUR", "CER"},   {1, "SUR", "SER"},   {1, "SAIL", "SAL"},
    {1, "SALL", "SAL"},  {6, "S", "C"},       {6, "S", "PS"},      {6, "S", "PSY"},
    {3, "S", "SC"},      {3, "TA", "TU"},     {3, "TA", "TO"},     {3, "TE", "TU"},
    {2, "TI", "TY"},     {3, "TU", "TE"},     {2, "TU", "TOU"},    {2, "TER", "TAR"},
    {2, "TER", "TUR"},   {1, "TRE", "TREA"},  {3, "THEA", "THEO"}, {3, "T", "PT"},
    {3, "T", "TH"},      {2, "UN", "UM"},     {1, "UNA", "UNI"},   {3, "U", "EU"},
    {3, "U", "YOU"},     {3, "VA", "VE"},     {3, "VA", "VO"},     {3, "VE", "VA"},
    {3, "VE", "VI"},     {3, "VI", "VE"},     {3, "VU", "VE"},     {3, "VU", "VI"},
    {3, "VU", "VO"},     {1, "VIZ", "VIS"},   {3, "WA", "WE"},     {3, "WA", "WO"},
    {2, "WE", "WI"},     {1, "WER", "WOR"},   {2, "WH", "W"},      {6, "WH", "H"},
    {4, "WO", "WA"},     {2, "WOO", "WO"},    {1, "WOR", "WER"},   {5, "WR", "R"},
    {3, "WU", "WO"},     {1, "WHER", "WARE"}, {2, "W", "WH"},      {3, "X", "EX"},
    {3, "YU", "U"},      {3, "YOU", "U"},     {3, "Z", "X"},       {0, nullptr, nullptr}};

// Single-letter confusions for ApplyLetters, which reads only the first character of pattern and
// replacement.
const tagPrefixSubs m_EngJapPhonetics[5] = {
    {1, "R", "L"}, {1, "L", "R"}, {1, "V", "B"}, {1, "B", "V"}, {0, nullptr, nullptr}};

const tagPrefixSubs m_JapPhonetics[3] = {{1, "R", "L"}, {1, "V", "B"}, {0, nullptr, nullptr}};

// Each hint token is a zero-ended run of 16-bit code units that Append copies up to, not
// including, the 0.
const WORD m_gEngGaiDan[4] = {0x0393, 0x0A6B, 0x0007, 0};
const WORD m_gEngOrigin[4] = {0x0565, 0x0512, 0x0007, 0};
const WORD m_gEngCandi[4] = {0x05A4, 0x0C2F, 0x0007, 0};
const WORD m_gJapGaiDan[7] = {0x072F, 0x06A8, 0x0512, 0x0001, 0x0001, 0x0007, 0};
const WORD m_gJapCandi[6] = {0x0AD1, 0x0D92, 0x0393, 0x0A6B, 0x0007, 0};
const WORD m_gNotFoundGanDan[14] = {0x0393, 0x0A6B, 0x00EA, 0x011C, 0x096A, 0x059B, 0x00DD,
                                    0x00D3, 0x011B, 0x010F, 0x00EC, 0x0124, 0x0003, 0};
// Indexed by GetHintString's selector 0 to 2; the second set differs from the first at positions 0
// and 2 and shares m_gEngOrigin at position 1.
const WORD* const m_gpEngSpllToken[3] = {m_gEngGaiDan, m_gEngOrigin, m_gEngCandi};
const WORD* const m_gpJapSpllToken[3] = {m_gJapGaiDan, m_gEngOrigin, m_gJapCandi};

// Counts rows up to the cost-0 sentinel, so the table passed in must end with one.
int RuleCount(const tagPrefixSubs* table) {
    int n = 0;
    while (table[n].dwCost != 0)
        ++n;
    return n;
}

// Clamps first, so lengths of 0 or below read entry 0 and lengths over 32 read entry 31; e.g.
// length 5 gives m_EngPhonErrs[4] = 12.
int PhonErrCost(int length) {
    return m_EngPhonErrs[std::clamp(length, 1, 32) - 1];
}

// Reads code n of a bit-packed array with the first code in the high bits of each byte; e.g. bits
// 2 gives 4 codes per byte, so n 5 lies in byte 1 with shift 2*(4-1-1) = 4, masked by 0x03. For
// widths that do not divide 8, such as 3, the low leftover bits of each byte are never read;
// widths outside 1 to 8 give 0.
int PackedCode(const BYTE* packed, DWORD n, int bits) {
    if (bits < 1 || bits > 8)
        return 0;
    const DWORD perByte = 8 / bits;
    const int shift = bits * int(perByte - n % perByte - 1);
    return (packed[n / perByte] >> shift) & m_DicTypeMask[bits - 1];
}

namespace {

void Append(std::u16string& text, const WORD* codes) {
    for (; *codes != 0; ++codes)
        text.push_back(char16_t(*codes));
}

} // namespace

// Leaves text untouched when bit 0x400000 is clear; otherwise clears it, so a flag word with none
// of the selector bits gives an empty text. The tests run in order, so 0x1C002 wins over 0x1 and
// 0x1 over 0x204. Example: 0x400201 has no 0x1C002 bit, takes token 1 for bit 0x1, and its bit
// 0x200 then appends m_gNotFoundGanDan.
void GetHintString(std::u16string& text, unsigned long flags, unsigned char language) {
    if ((flags & 0x400000) == 0)
        return;
    // language 1 picks the first token set; every other value picks the second.
    const WORD* const* tokens = language == 1 ? m_gpEngSpllToken : m_gpJapSpllToken;
    text.clear();
    int selector;
    if (flags & 0x1C002)
        selector = 0;
    else if (flags & 0x1)
        selector = 1;
    else if (flags & 0x204)
        selector = 2;
    else
        return; // no selector bit: no text
    Append(text, tokens[selector]);
    if (flags & 0x10200)
        Append(text, m_gNotFoundGanDan);
}

// Zero-fills all kMaxPhoneCodes+1 slots first, so the result stays zero-ended and slots past the
// word hold 0 whatever the buffer held before. Longer input is cut to kMaxPhoneCodes; the return
// is the number of codes written.
int AscToPhone(std::string_view word, BYTE codes[kMaxPhoneCodes + 1]) {
    std::fill(codes, codes + kMaxPhoneCodes + 1, BYTE(0));
    const int n = int(std::min<size_t>(word.size(), kMaxPhoneCodes));
    for (int k = 0; k < n; ++k) {
        const BYTE c = BYTE(word[size_t(k)]);
        // Only upper-case A to Z index the table, at c - 0x3E, so 'A' reads entry 3 and 'Z' entry
        // 28; lower case, digits and all other bytes take entry 0.
        codes[k] = (c >= 'A' && c <= 'Z') ? m_Disp2Phon[c - 0x3E] : m_Disp2Phon[0];
    }
    return n;
}

// Walks n positions of b and adds to the cost it is given, so a caller can carry a respelling's
// cost into the comparison; it stops once the sum passes kMaxCost, so a result above kMaxCost
// means only too far, not the full distance.
int CmpPhStr(const BYTE* a, size_t aCap, const BYTE* b, size_t bCap, int n, int cost) {
    // Reads outside a or b give 0, so the look-ahead and look-back of up to two codes never leave
    // the buffers.
    const auto A = [&](long k) -> int { return k >= 0 && size_t(k) < aCap ? a[k] : 0; };
    const auto B = [&](long k) -> int { return k >= 0 && size_t(k) < bCap ? b[k] : 0; };
    // Codes are of one class when their low four bits agree.
    const auto sameClass = [](int x, int y) { return (x & 0x0F) == (y & 0x0F); };
    const int base = PhonErrCost(n);
    long i = 0, j = 0;
    while (j < n && cost <= kMaxCost) {
        if (A(i) == B(j)) {
            // On matching separators one more separator is skipped on each side, so while the
            // strings agree a run of them is passed over step by step.
            if (A(i) == kSeparator && A(i + 1) == kSeparator)
                ++i;
            if (B(j) == kSeparator && B(j + 1) == kSeparator)
                ++j;
        } else {
            // On a mismatch all separators at the current places are skipped before comparing; the
            // capacity bound ends the skip, since the reader gives 0 past it.
            while (size_t(i) < aCap && A(i) == kSeparator)
                ++i;
            while (size_t(j) < bCap && B(j) == kSeparator)
                ++j;
            const int x = B(j);
            // The i > 0 and i > 1 guards keep a look-back before the start, which reads 0, from
            // matching a 0 code of b. Example: n 5 gives base 12, so a code found exactly two
            // places away costs 4, a same-class code there costs 12 and a code with no near match
            // 24.
            if (x == A(i + 1) || (i > 0 && x == A(i - 1)) || sameClass(x, A(i)))
                cost += 1;
            else if (sameClass(x, A(i + 1)) || (i > 0 && sameClass(x, A(i - 1))))
                cost += 2;
            else if (x == A(i + 2) || (i > 1 && x == A(i - 2)))
                cost += 4;
            else if (sameClass(x, A(i + 2)) || (i > 1 && sameClass(x, A(i - 2))))
                cost += base;
            else
                cost += 2 * base;
        }
        // Both indices advance together, so an inserted or dropped code shifts the rest and is
        // paid for through the nearby-position tiers.
        ++i;
        ++j;
    }
    return cost;
}

namespace {

// Keeps variants in the order they are added and drops empty words and everything after
// kMaxVariants; equal words are not merged, so a respelling reached by two rules is listed twice.
class VariantList {
public:
    bool Full() const { return m_list.size() >= size_t(kMaxVariants); }
    void Add(std::string word, int cost) {
        if (!word.empty() && !Full())
            m_list.push_back({std::move(word), cost});
    }
    // Moves the list out; a second call would return what is left of a moved-from vector, so call
    // it once.
    std::vector<SpellVariant> Take() { return std::move(m_list); }

private:
    std::vector<SpellVariant> m_list;
};

bool StartsWith(std::string_view w, std::string_view p) {
    // substr clamps to the word, so a word shorter than the pattern compares unequal, while an
    // empty pattern matches every word.
    return w.substr(0, p.size()) == p;
}
bool EndsWith(std::string_view w, std::string_view p) {
    // The size check comes first because substr with a start past the end throws
    // std::out_of_range.
    return w.size() >= p.size() && w.substr(w.size() - p.size()) == p;
}

// Each applicable rule of a prefix or suffix table applied to `word`: calls emit(result, cost).
template <class F>
void ApplyEnds(const tagPrefixSubs* table, std::string_view word, bool prefix, F&& emit) {
    for (const tagPrefixSubs* r = table; r->dwCost != 0; ++r) {
        // The sentinel row's null pattern is never read, since the loop stops on its cost 0 first.
        const std::string_view pat = r->pPattern;
        if (prefix ? !StartsWith(word, pat) : !EndsWith(word, pat))
            continue;
        std::string out = prefix
                              ? std::string(r->pReplace) + std::string(word.substr(pat.size()))
                              : std::string(word.substr(0, word.size() - pat.size())) + r->pReplace;
        emit(std::move(out), int(r->dwCost));
    }
}

// The single-letter confusions applied to `word`, one result per rule that occurs; the cost
// runs on from rule to rule (starting at 0 for each word).
template <class F> void ApplyLetters(std::string_view word, F&& emit) {
    // Each rule works on a fresh copy of word, so replacements do not chain; only the cost does.
    // Example: 'RL' gives 'LL' at 1 for R to L, then 'RR' at 2 for L to R, and nothing for V or B.
    int running = 0;
    for (const tagPrefixSubs* r = m_EngJapPhonetics; r->dwCost != 0; ++r) {
        const char from = r->pPattern[0], to = r->pReplace[0];
        std::string out(word);
        bool any = false;
        for (char& c : out)
            if (c == from) {
                c = to;
                // Cost is added per replaced letter, so 'RRR' costs 3 under the first rule.
                running += int(r->dwCost);
                any = true;
            }
        if (any)
            emit(std::move(out), running);
    }
}

} // namespace

// Because the list stops at kMaxVariants, the order of the steps decides which respellings
// survive: the input, then beginning, ending and letter rules, and the combinations last. Empty
// input drops itself, matches no beginning rule and keeps only the replacements of the empty
// ending patterns.
std::vector<SpellVariant> MakeSpellVariants(std::string_view input) {
    // The prefixed words are made once: they are variants themselves and the starting words of
    // the two combined steps.
    std::vector<SpellVariant> prefixed;
    // prefixed is not capped, so every beginning rule that applies is kept for the combined steps
    // even once the list is full.
    ApplyEnds(m_EngStrPhonetics, input, true, [&](std::string w, int c) {
        prefixed.push_back({std::move(w), c});
    });
    VariantList list;
    list.Add(std::string(input), 0);
    for (const SpellVariant& p : prefixed)
        list.Add(p.word, p.cost);
    ApplyEnds(m_EngEndPhonetics, input, false,
              [&](std::string w, int c) { list.Add(std::move(w), c); });
    ApplyLetters(input, [&](std::string w, int c) { list.Add(std::move(w), c); });
    // A combined cost is the prefix cost plus the ending rule's cost.
    for (const SpellVariant& p : prefixed)
        ApplyEnds(m_EngEndPhonetics, p.word, false,
                  [&](std::string w, int c) { list.Add(std::move(w), p.cost + c); });
    // ApplyLetters restarts its running cost for each prefixed word, and the prefix cost is added
    // on top.
    for (const SpellVariant& p : prefixed)
        ApplyLetters(p.word, [&](std::string w, int c) { list.Add(std::move(w), p.cost + c); });
    return list.Take();
}

} // namespace ktspell
