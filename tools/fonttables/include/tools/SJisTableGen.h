// Generator of the glyph server's fixed Shift_JIS table (entry 0 is 0; entries
// 1-6962 are, in ascending order, the Shift_JIS codes of JIS X 0208 and of the
// NEC special row 13; 6963-6969 are 0x814E; the rest 0), made once from the C
// library's code page 932 converter ("CP932") and committed as source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools::fonttables {

inline constexpr int kSJisTableEntries = 8192;
inline constexpr int kSJisCodedEntries = 6962;

/// Decodes a double-byte Shift_JIS code with iconv "CP932"; the UTF-16 unit, 0 when the
/// code is not assigned (or decodes to more than one unit). -1 when iconv lacks CP932.
long DecodeCp932(std::uint16_t code);
/// Makes the table; false with a message when the converter is missing or the codes it
/// assigns are not the 6962 expected.
bool GenerateSJisTable(std::vector<std::uint16_t>& table, std::string& error);
/// The C++ source file that defines the table (g_SJisTable).
std::string SJisTableSource(const std::vector<std::uint16_t>& table);

} // namespace tools::fonttables
