// Claims on unit indexes between processes.
//
// Stands in for the transport's claim bytes shared by every process: index i
// (0 to 7) is claimed while some process holds an open-file-description lock
// on the file "claim-i" in the unit socket folder. Taking a claim is one
// non-blocking lock attempt, so testing and setting are one atomic step; the
// kernel drops the lock when the holder closes it or ends, so a crashed
// process keeps no claim. A claim is held by keeping its token (a file
// descriptor) open; two tokens never hold one index, not even in one process.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

/// Number of unit indexes that can be claimed.
inline constexpr int kClaimIndexes = 8;

/// The folder that holds the claim files (the unit socket folder), made 0700
/// when missing. Empty when it cannot be made, is not a folder, belongs to
/// another user or can be written by others.
std::string ClaimFolder();

/// Claims index (0 to 7) for the caller without waiting. Returns the claim's
/// token (0 or more), or -1 when another holder has the index, the index is
/// out of range or the claim file cannot be opened safely.
int ClaimUnitIndex(int index);

/// Gives up the claim of a token from ClaimUnitIndex; -1 is ignored.
void ReleaseUnitClaim(int token);

/// Whether any holder, this process included, claims the index right now
/// (a probe for tests and diagnostics: the answer may be stale at once).
bool IsUnitIndexClaimed(int index);

/// The process's session number with the units, 0 until the transport draws one. It is kept
/// here, not in the transport, which the engine unloads at every disconnect: a number drawn
/// anew at the next load (from the clock's second) would be refused by a unit still held by
/// the process's first session, which never lapses when nothing sends the release.
std::uint32_t UnitSessionNumber();
void SetUnitSessionNumber(std::uint32_t number);

} // namespace plat
