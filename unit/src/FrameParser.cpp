// The frame parser of one connection: turns request frames into exchanges.
//
// An exchange starts with a command frame; the command runs as soon as its
// input phase (write frames) is complete, its output waits for read frames,
// and the status frame ends it. Anything out of turn is answered with the
// failing form of its reply (a refused command, nothing taken, nothing given)
// and makes the exchange end with a non-zero status; so does (unless the unit
// is lenient) a status asked before the whole reply was read. A frame of an unknown
// kind or longer than the wire allows cannot be skipped safely: the connection
// is closed.
#include "unit/UnitCore.h"

#include "UsbTether/UsbProtocol.h"
#include "platform/unitwire.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace unit {

namespace {

void PutReply(std::vector<BYTE>& out, const BYTE* data, std::size_t n) {
    BYTE header[plat::wire::kReplyHeaderBytes];
    usb::PutU32(header, static_cast<DWORD>(n));
    out.insert(out.end(), header, header + sizeof header);
    if (n)
        out.insert(out.end(), data, data + n);
}

void PutWord(std::vector<BYTE>& out, DWORD v) {
    BYTE b[4];
    usb::PutU32(b, v);
    PutReply(out, b, sizeof b);
}

} // namespace

CFrameParser::CFrameParser(CUnitCore& core) : m_core(core) {}

CFrameParser::~CFrameParser() { Closed(); }

void CFrameParser::Closed() {
    if (m_active)
        EndExchange("closed");
}

void CFrameParser::EndExchange(const char* outcome) {
    m_core.Finish(m_ex, outcome);
    m_active = false;
    m_ex = TExchange{};
}

bool CFrameParser::Feed(std::vector<BYTE>& in, std::vector<BYTE>& out) {
    std::size_t pos = 0;
    bool keep = true;
    while (keep && in.size() - pos >= plat::wire::kRequestHeaderBytes) {
        const BYTE kind = in[pos];
        const DWORD len = usb::GetU32(&in[pos + 1]);
        if (kind < plat::wire::kWireCommand || kind > plat::wire::kWireStatus || len > plat::wire::kMaxFramePayload) {
            keep = false;
            pos = in.size();
            break;
        }
        const bool carries = kind == plat::wire::kWireCommand || kind == plat::wire::kWireWrite;
        if (carries && in.size() - pos - plat::wire::kRequestHeaderBytes < len)
            break; // wait for the rest of the payload
        const BYTE* payload = in.data() + pos + plat::wire::kRequestHeaderBytes;
        pos += plat::wire::kRequestHeaderBytes + (carries ? len : 0);
        TExchange& ex = m_ex;

        switch (kind) {
        case plat::wire::kWireCommand: {
            if (m_active)
                EndExchange("abandoned"); // the PC gave up on it without asking for status
            if (!m_core.Accept(payload, len, ex)) {
                ex = TExchange{};
                PutWord(out, 1);
                break;
            }
            m_active = true;
            if (ex.drop) {
                PutWord(out, 0);
                EndExchange("dropped");
                keep = false;
                break;
            }
            if (m_core.Options().delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_core.Options().delayMs));
            PutWord(out, 0);
            if (ex.inBytes == 0)
                m_core.Execute(ex);
            break;
        }
        case plat::wire::kWireWrite: {
            if (!m_active || ex.executed || ex.in.size() >= ex.inBytes) {
                if (m_active && len > 0) // an empty write moves nothing and breaks nothing
                    ex.malformed = true;
                PutWord(out, 0);
                break;
            }
            const std::size_t room = ex.inBytes - ex.in.size();
            const std::size_t take = std::min<std::size_t>(room, len);
            if (len > room)
                ex.malformed = true;
            ex.in.insert(ex.in.end(), payload, payload + take);
            PutWord(out, static_cast<DWORD>(take));
            if (ex.in.size() == ex.inBytes)
                m_core.Execute(ex);
            break;
        }
        case plat::wire::kWireRead: {
            if (!m_active || !ex.executed) {
                if (m_active)
                    ex.malformed = true;
                PutReply(out, nullptr, 0);
                break;
            }
            const std::size_t avail = ex.out.size() - ex.outTaken;
            const std::size_t give = std::min<std::size_t>(avail, len);
            if (len > avail)
                ex.malformed = true;
            PutReply(out, ex.out.data() + ex.outTaken, give);
            ex.outTaken += give;
            break;
        }
        default: { // kWireStatus
            usb::TUsbStatusBlock s{kStatusMalformed, kResultFail};
            if (m_active) {
                // A strict unit also wants the whole reply read before the status.
                const bool unread = !m_core.Options().lenient && ex.outTaken < ex.out.size();
                if (!ex.executed || ex.malformed || unread || len != usb::kStatusBlockBytes) {
                    ex.status = kStatusMalformed;
                    ex.result = kResultFail;
                }
                s = {ex.status, ex.result};
                EndExchange("");
            }
            const auto block = usb::PackStatusBlock(s);
            PutReply(out, block.data(), block.size());
            break;
        }
        }
    }
    in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(pos));
    return keep;
}

std::vector<BYTE> FeedFrames(CUnitCore& core, const BYTE* data, std::size_t size) {
    CFrameParser parser(core);
    std::vector<BYTE> in(data, data + size), out;
    parser.Feed(in, out);
    parser.Closed();
    return out;
}

} // namespace unit
