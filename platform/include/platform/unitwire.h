// How the layer's device calls travel to a unit over a Unix-domain socket.
//
// Opening "\\.\edictN" connects to the stream socket "edictN" in the unit
// socket folder; one connection carries one exchange and is closed with the
// device handle. Every device call is one request frame from the PC and one
// reply frame from the unit:
//
//   request: u8 kind, u32 length (little-endian), then the payload
//   reply:   u32 length (little-endian), then the payload
//
//   kind            request payload            reply payload
//   kWireCommand    the 16-byte command block  4 bytes: u32 0 accepted, else refused
//   kWireWrite      length data bytes          4 bytes: u32 bytes taken by the unit
//   kWireRead       none (length = wanted)     the bytes the unit gives, at most length
//   kWireStatus     none (length = 8)          the 8-byte status block
//
// A refused command, a short reply or a closed socket make the device call
// fail, as a failing driver call would.
#pragma once

#include "platform/types.h"

#include <chrono>
#include <string>

namespace plat::wire {

inline constexpr BYTE kWireCommand = 1;
inline constexpr BYTE kWireWrite = 2;
inline constexpr BYTE kWireRead = 3;
inline constexpr BYTE kWireStatus = 4;

inline constexpr std::size_t kRequestHeaderBytes = 5;
inline constexpr std::size_t kReplyHeaderBytes = 4;
/// No frame is longer than the largest data phase the transport makes plus slack.
inline constexpr DWORD kMaxFramePayload = 1u << 20;

/// The unit socket folder: $VARDELIN_UNIT_DIR, else $XDG_RUNTIME_DIR/vardelin,
/// else /tmp/vardelin-<uid>.
std::string UnitSocketDir();
/// Socket file name of unit index n ("edictN").
std::string UnitSocketName(int index);

/// Sends all n bytes on a stream socket (never raising SIGPIPE); false when the peer
/// is gone or the socket fails.
bool SendAll(int fd, const void* data, std::size_t n);
/// Receives exactly n bytes; false when the peer closed first or the socket fails
/// (also when its receive time-out passes).
bool ReceiveAll(int fd, void* data, std::size_t n);

/// A point on the monotonic clock by which a transfer must be done.
using TDeadline = std::chrono::steady_clock::time_point;

/// One part of a frame that moves in one piece with the parts beside it (at most 4 parts).
struct TPart {
    void* m_pData;
    std::size_t m_nBytes;
};
/// Sends all bytes of the parts, one after the other, handed to the socket together; gives up
/// at the deadline, however slowly the peer takes them. False as SendAll, or at the deadline.
bool SendPartsBefore(int fd, const TPart* parts, int count, TDeadline deadline);
/// Receives what is there, at most the parts' room, filling them in order; waits for bytes
/// first when wait is set, else only when none are there yet (the deadline holds either way).
/// The count received, 0 when the peer closed, -1 when the deadline passed or the socket failed.
long ReceiveSomeBefore(int fd, const TPart* parts, int count, TDeadline deadline, bool wait);

} // namespace plat::wire
