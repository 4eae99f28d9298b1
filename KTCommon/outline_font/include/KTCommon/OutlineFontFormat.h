// Layout of the unit's outline font file (file ID 4121), declared once for the
// engine's reader (KTCommon/outline_font) and the font builder (tools/outline).
//
// The file is a chain of sub-fonts; each is one face with a header, a table
// directory of tagged tables, an information block with the glyph table, an
// optional metrics record, character map and outline table. Integers are
// little-endian except the character map's 16-bit values (big-endian). Every
// offset below is a byte offset; "sub-font relative" offsets count from the
// sub-font's first byte, "table relative" ones from the table's tag.
#pragma once

#include <cstdint>

namespace ofmt {

/// Four ASCII bytes in reading order as the little-endian u32 the engine compares.
constexpr std::uint32_t MakeTag(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;   // an optional offset that names nothing
constexpr std::uint16_t kSubFontMarker = 0x55AA; // low 16 bits of a sub-font's first u32
constexpr int kMaxFaces = 9;                     // face ID slots of the engine

// Sub-font header (sub-font relative).
constexpr std::uint32_t kHdrMarker = 0;
constexpr std::uint32_t kHdrNext = 4;       // distance to the next sub-font
constexpr std::uint32_t kHdrFaceId = 56;    // u16
constexpr std::uint32_t kHdrFaceWord2 = 58; // u16, kept
constexpr std::uint32_t kHdrFaceWord3 = 60; // u16, kept
constexpr std::uint32_t kHdrDirectory = 148;
constexpr std::uint32_t kHdrMetrics = 152;
constexpr std::uint32_t kHdrCompanion = 156; // companion face ID or kAbsent
constexpr std::uint32_t kHdrInfo = 160;      // required
constexpr std::uint32_t kHdrOutline = 164;
constexpr std::uint32_t kHdrTuning = 168;
constexpr std::uint32_t kHdrAdvance = 172;
constexpr std::uint32_t kHdrCmapBase = 176;
constexpr std::uint32_t kHdrCmap = 180;
constexpr std::uint32_t kHeaderSize = 184;

// Table directory.
constexpr std::uint32_t kDirCount = 12;
constexpr std::uint32_t kDirEntries = 16;
constexpr std::uint32_t kDirEntrySize = 12;
constexpr std::uint32_t kDirEntryTag = 0;
constexpr std::uint32_t kDirEntryOffset = 8;

// Face information block.
constexpr std::uint32_t kInfoMajor = 0;
constexpr std::uint32_t kInfoMinor = 1;
constexpr std::uint32_t kInfoPatch = 2;
constexpr std::uint32_t kInfoBuild = 3;
constexpr std::uint32_t kInfoAttributes = 4;
constexpr std::uint32_t kInfoThreshold = 12;
constexpr std::uint32_t kInfoCodePage = 16;
constexpr std::uint32_t kInfoReserved = 20; // 16 bytes; byte 0 carries kInfoFlag* bits
constexpr std::uint32_t kInfoDefaultWeights = 256;
constexpr std::uint32_t kInfoGlyphTable = 1280;
constexpr int kMaxInfoMinor = 12;
// Bits of the first reserved byte (choices of this implementation, see docs/decisions.md).
constexpr std::uint8_t kInfoFlagHinting = 0x01; // kind 2 outline records may be hinted
// Bit of the face attribute word: glyphs are placed in a fixed-width cell.
constexpr std::uint32_t kAttrFixedWidthCell = 0x01;

// Glyph table (at information block + kInfoGlyphTable; offsets from its start G).
constexpr std::uint32_t kGlyphFirst = 0;
constexpr std::uint32_t kGlyphLast = 4;
constexpr std::uint32_t kGlyphBlocks = 8; // 1024 x u32, entry k for glyphs i >> 6 == k
constexpr std::uint32_t kGlyphBlockCount = 1024;
constexpr std::uint32_t kGlyphOffsets = 4104; // (L - F + 1) x u16
constexpr std::uint16_t kGlyphMissing = 0xFFFF;
constexpr std::uint32_t kGlyphLastLimit = 0xFFC0; // the last glyph index stays below this
constexpr std::uint32_t kMaxGlyphRecord = 512;
constexpr int kMaxComponents = 64;
constexpr std::uint32_t kExtendedCode = 65500; // component codes from here take two more bytes

// Face metrics record.
constexpr std::uint32_t kMetDecorationUnits = 272;
constexpr std::uint32_t kMetAscent = 276;
constexpr std::uint32_t kMetDescent = 282;
constexpr std::uint32_t kMetLine1Position = 288;
constexpr std::uint32_t kMetLineThickness = 290;
constexpr std::uint32_t kMetLine2Position = 292;
constexpr std::uint32_t kMetBoxXMin = 294;
constexpr std::uint32_t kMetBoxYMin = 296;
constexpr std::uint32_t kMetBoxXMax = 298;
constexpr std::uint32_t kMetBoxYMax = 300;
constexpr std::uint32_t kMetSubstitute = 342;
constexpr std::uint32_t kMetExtraAdvance = 352;
constexpr std::uint32_t kMetLate1 = 354;
constexpr std::uint32_t kMetLate2 = 356;
constexpr std::uint32_t kMetricsSize = 360;

// Outline table (its first words are the design-unit record).
constexpr std::uint32_t kOutUnitsPerEm = 0; // bits 0-23; bit 31 large index
constexpr std::uint32_t kOutFlags = 4;      // bits 0-15 outline unit value, 29-31 record flags
constexpr std::uint32_t kOutLargeLast = 8;
constexpr std::uint32_t kOutLargeShift = 12;
constexpr std::uint32_t kOutSmallBlocks = 12;    // 512 x u32, one per 128 glyphs
constexpr std::uint32_t kOutSmallEntries = 2060; // 65536 x u16
constexpr std::uint32_t kOutLargeBlocks = 16;
constexpr std::uint32_t kOutIndexPos = 12; // where the engine keeps the index position
constexpr std::uint32_t kOutLargeIndex = 0x80000000u;
constexpr std::uint32_t kOutFlagKindByteAndPad = 0x80000000u; // bit 31
constexpr std::uint32_t kOutFlagKindByte = 0x40000000u;       // bit 30
constexpr std::uint32_t kOutFlagEndsByNext = 0x20000000u;     // bit 29
constexpr std::uint32_t kOutEntryOffsetMask = 0x1FFF;
constexpr std::uint32_t kMaxOutlineRecord = 7168;
// Kind bytes of outline records.
constexpr std::uint8_t kRecCompact = 0, kRecSegments = 1, kRecPoints = 2, kRecComposite = 3;
// Point flags of kind 2 records (one nibble per point).
constexpr std::uint8_t kPtOnCurve = 1, kPtWideX = 2, kPtWideY = 4;
// The outline table's first glyph number: component code c names outline record
// c - kOutlineFirstGlyph - 1.
constexpr std::uint32_t kOutlineFirstGlyph = 0;

// Character map kinds (two ASCII bytes and a format byte).
constexpr std::uint32_t kCmapSegments = 4; // "SM": u16 BE count, then 6-byte segments
constexpr std::uint32_t kCmapDirect = 4;   // "CT"/"Ct": u16 BE glyphs from +4
constexpr std::uint32_t kCmapRanges = 6;   // "RB": three BE u16 arrays from +6

// Tags of the tables the engine knows.
constexpr std::uint32_t kTagTIDX = MakeTag('T', 'I', 'D', 'X');
enum TTableId : int {
    kTblBHTT,
    kTblBBOX,
    kTblBOXE,
    kTblEBGM,
    kTblEBMM,
    kTblFLAT,
    kTblFMET,
    kTblGADJ,
    kTblGBLT,
    kTblGDHT,
    kTblGDLT,
    kTblGDMT,
    kTblGPMT,
    kTblKJHT,
    kTblLCHT,
    kTblMHNT,
    kTblMLGT,
    kTblMWDT,
    kTblOHNT,
    kTblRCDT,
    kTblTFST,
    kTblSRSZ,
    kTblPART,
    kTableCount
};
struct TTableInfo {
    std::uint32_t tag;
    int tagError; // error when the table's repeated tag differs (0: not checked at open)
};
constexpr TTableInfo kTables[kTableCount] = {
    {MakeTag('B', 'H', 'T', 'T'), -80}, {MakeTag('B', 'B', 'O', 'X'), -24},
    {MakeTag('B', 'O', 'X', 'E'), -28}, {MakeTag('E', 'B', 'G', 'M'), 0},
    {MakeTag('E', 'B', 'M', 'M'), 0},   {MakeTag('F', 'L', 'A', 'T'), -73},
    {MakeTag('F', 'M', 'E', 'T'), -25}, {MakeTag('G', 'A', 'D', 'J'), -17},
    {MakeTag('G', 'B', 'L', 'T'), -18}, {MakeTag('G', 'D', 'H', 'T'), -66},
    {MakeTag('G', 'D', 'L', 'T'), -35}, {MakeTag('G', 'D', 'M', 'T'), -60},
    {MakeTag('G', 'P', 'M', 'T'), -46}, {MakeTag('K', 'J', 'H', 'T'), -71},
    {MakeTag('L', 'C', 'H', 'T'), -44}, {MakeTag('M', 'H', 'N', 'T'), -27},
    {MakeTag('M', 'L', 'G', 'T'), -77}, {MakeTag('M', 'W', 'D', 'T'), -16},
    {MakeTag('O', 'H', 'N', 'T'), -87}, {MakeTag('R', 'C', 'D', 'T'), -42},
    {MakeTag('T', 'F', 'S', 'T'), -33}, {MakeTag('S', 'R', 'S', 'Z'), 0},
    {MakeTag('P', 'A', 'R', 'T'), 0},
};

// Extra header checks made at open.
constexpr std::uint32_t kBhttFormat = 4;  // u8, at most 1 (-81)
constexpr std::uint32_t kFlatFormat = 4;  // u8, at most 2 (-74)
constexpr std::uint32_t kMlgtFormat = 4;  // u8, at most 1 (-78)
constexpr std::uint32_t kKjhtVersion = 4; // u32, must be 769 (-72)
constexpr std::uint32_t kKjhtVersionValue = 769;
constexpr std::uint32_t kGdhtVersion = 12, kGdhtCount = 16, kGdhtRecSize = 20, kGdhtBufSize = 24,
                        kGdhtRecords = 28;

// Fields of the tables that face and size selection reads.
constexpr std::uint32_t kBhttUnits = 12, kBhttRows = 16, kBhttLine = 20, kBhttEntrySize = 32,
                        kBhttCount = 36, kBhttEntries = 40;
constexpr std::uint32_t kTfstCount = 16, kTfstRecSize = 20, kTfstRecords = 24;
constexpr std::uint32_t kFlatCount = 16, kFlatRecSize = 20, kFlatRecords = 24;
constexpr std::uint32_t kMlgtCount = 16, kMlgtRecSize = 20, kMlgtRecords = 24, kMlgtRecordSize = 92;
constexpr std::uint32_t kSrszCount = 12, kSrszPairs = 16, kSrszMax = 32;
constexpr std::uint32_t kGdmtVersion = 12, kGdmtFirst = 16, kGdmtLast = 20, kGdmtEntries = 28;
constexpr std::uint32_t kGpmtVersion = 12, kGpmtFirst = 16, kGpmtLast = 20, kGpmtEntries = 24;
constexpr std::uint32_t kMwdtSets = 4, kMwdtSetSize = 12, kMwdtRangeSize = 20;
constexpr std::uint32_t kGdltAscent = 12, kGdltFirst = 16, kGdltLast = 20, kGdltIndex = 24;
constexpr std::uint32_t kOhntParams = 12, kOhntFirst = 16, kOhntLast = 20, kOhntLargest = 24,
                        kOhntPerBlock = 32, kOhntBlocks = 36;
constexpr std::uint32_t kPartCountA = 14, kPartCountB = 16, kPartPages = 18;

// Face parse and selection errors (shared with the builder's fault tests).
enum TFontError : int {
    kErrPool = -1,
    kErrNoFace = -4,
    kErrReadMode = -7,
    kErrCodePage = -13,
    kErrNoGlyph = -15,
    kErrMwdtSize = -16,
    kErrVersion = -22,
    kErrTfstMode = -34,
    kErrStrokeInit = -39,
    kErrRenderMode = -40,
    kErrGpmtVersion = -47,
    kErrGpmtSize = -48,
    kErrCacheBuffer = -51,
    kErrCachePart = -52,
    kErrGdmtVersion = -61,
    kErrGdmtSize = -62,
    kErrGdhtVersion = -67,
    kErrGdhtCounts = -68,
    kErrKjhtVersion = -72,
    kErrFlatFormat = -74,
    kErrFlatCount = -75,
    kErrFlatMlgt = -76,
    kErrMlgtFormat = -78,
    kErrBhttFormat = -81,
};

} // namespace ofmt
