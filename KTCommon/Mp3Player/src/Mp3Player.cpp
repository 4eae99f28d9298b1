// CKTMp3Player: requests, the playback thread, the input ring and the output.
//
// Request: with no sound playing, the request is looked up, its first 8,192
// bytes fetched, its first header read and the device opened on the calling
// thread; then a playback thread decodes and plays it and every request
// stored meanwhile. A request made while a thread runs is stored and sets the
// stop flag: the current sound ends after its current frame, its queued
// buffers play out, and the same thread plays the stored request.
//
// Input ring: 8,192 bytes; the unit is read in large blocks, 8,192 bytes at
// the start and then exactly the consumed part of the ring whenever a read
// would run short. The header search steps back in it (seek_cycle).
//
// Output: three buffers of 32 frames each. Playback starts when two are full;
// every later hand-over waits for the device to return the oldest one, so the
// decoder runs at most one buffer ahead of the device. Closing pads and writes
// the last partial buffer and waits for every written buffer to come back.
// A device that returns nothing for the device time-out is given up: the sound
// ends and the device is reset, so no buffer is freed while it holds it.
#include "KTCommon/KTMp3Player.h"

#include "KTCommon/KTProject.h"
#include "platform/thread.h"
#include "platform/utf.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace mp3;

namespace {

constexpr DWORD kRingSize = 8192;
constexpr WORD kNoFile = 0xFFFF;
constexpr DWORD kNoSound = 0xFFFFFFFF;
constexpr DWORD kNoArea = 0xFFFFFFFF;
constexpr std::size_t kThreadStack = 0x60000;

DWORD ReadBigEndian32(const BYTE* p) {
    return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | p[3];
}

void WaveCallback(plat::HWAVEOUT, UINT message, std::uintptr_t instance, std::uintptr_t,
                  std::uintptr_t);

} // namespace

// The wave-out callback reaches the player's completion counter through this.
struct TWaveCompletion {
    static void Done(CKTMp3Player* player);
};

namespace {
void WaveCallback(plat::HWAVEOUT, UINT message, std::uintptr_t instance, std::uintptr_t,
                  std::uintptr_t) {
    if (message == plat::WOM_DONE && instance)
        TWaveCompletion::Done(reinterpret_cast<CKTMp3Player*>(instance));
}
} // namespace

// ---------------------------------------------------------------------------
// Object

CKTMp3Player* CKTMp3Player::GetDefaultObject(CKTProject* project) {
    static CKTMp3Player player(project);
    return &player;
}

CKTMp3Player::CKTMp3Player(CKTProject* project) : m_pProject(project) {
    plat::InitializeCriticalSection(&m_doneLock);
    ResetObject();
}

CKTMp3Player::~CKTMp3Player() {
    FreeObject();
    plat::DeleteCriticalSection(&m_doneLock);
}

void CKTMp3Player::ResetObject() {
    m_pDataMng = m_pProject ? m_pProject->GetDataMng() : nullptr;
    std::lock_guard lock(m_requestLock);
    m_wPendingFile = kNoFile;
    m_dwPendingSound = kNoSound;
}

void CKTMp3Player::FreeObject() {
    if (m_hThread.load())
        MP3_Terminate();
    HANDLE ended;
    {
        std::lock_guard lock(m_requestLock);
        m_wPendingFile = kNoFile;
        m_dwPendingSound = kNoSound;
        ended = std::exchange(m_hEndedThread, nullptr);
    }
    if (ended) {
        plat::WaitForSingleObject(ended, 0xFFFFFFFF);
        plat::CloseHandle(ended);
    }
}

int CKTMp3Player::MP3_Initialize() {
    return 1;
}

DWORD CKTMp3Player::swap_int32(DWORD v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

int CKTMp3Player::IsCanPlay() {
    if (!m_pProject)
        return 1;
    return m_pProject->SearchState() == 0 && m_pProject->GetSoftExceptionState() == 0;
}

int CKTMp3Player::IsCanPlayNext() {
    if (!IsCanPlay())
        return 0;
    std::lock_guard lock(m_requestLock);
    return m_wPendingFile != kNoFile && m_dwPendingSound != kNoSound;
}

// ---------------------------------------------------------------------------
// Requests and the playback thread

void CKTMp3Player::PlayASentence(WORD fileNo, DWORD soundNo) {
    {
        std::lock_guard lock(m_requestLock);
        m_wPendingFile = fileNo;
        m_dwPendingSound = soundNo;
        if (m_hThread.load()) {
            m_nStop = 1; // the running thread plays the request after the current sound
            return;
        }
    }
    HANDLE ended;
    {
        std::lock_guard lock(m_requestLock);
        ended = std::exchange(m_hEndedThread, nullptr);
    }
    if (ended) {
        plat::WaitForSingleObject(ended, 0xFFFFFFFF);
        plat::CloseHandle(ended);
    }
    if (!ReadMp3File())
        return;
    {
        // The thread clears the marker under the same lock, so it is set first.
        std::lock_guard lock(m_requestLock);
        HANDLE h = plat::CreateThread(nullptr, kThreadStack, &PlaybackThread, this, 0, nullptr);
        m_hThread = h;
        if (h)
            return;
    }
    PlayMp3Sentenct(); // no thread: play here
    ExitThread();
}

DWORD CKTMp3Player::PlaybackThread(void* parameter) {
    auto* player = static_cast<CKTMp3Player*>(parameter);
    player->PlayMp3Sentenct();
    player->ExitThread();
    return 0xFFFFFFFF;
}

void CKTMp3Player::PlayMp3Sentenct() {
    maplay();
    CloseMp3Device();
    while (PlayNext()) {
    }
}

int CKTMp3Player::PlayNext() {
    if (!IsCanPlayNext())
        return 0;
    if (!ReadMp3File())
        return 0;
    maplay();
    CloseMp3Device();
    return 1;
}

void CKTMp3Player::ExitThread() {
    // A request stored up to the moment the marker is cleared is still played.
    for (;;) {
        {
            std::lock_guard lock(m_requestLock);
            const bool pending = m_wPendingFile != kNoFile && m_dwPendingSound != kNoSound;
            if (!pending || !IsCanPlay()) {
                if (HANDLE h = m_hThread.exchange(nullptr)) {
                    if (m_hEndedThread)
                        plat::CloseHandle(m_hEndedThread);
                    m_hEndedThread = h;
                }
                return;
            }
        }
        while (PlayNext()) {
        }
    }
}

int CKTMp3Player::MP3_Terminate() {
    m_nStop = 1;
    while (m_hThread.load()) {
        m_nStop = 1; // a stored request the thread starts clears it
        plat::Sleep(10);
    }
    return 1;
}

int CKTMp3Player::ReadMp3File() {
    WORD fileNo;
    DWORD soundNo;
    {
        std::lock_guard lock(m_requestLock);
        fileNo = std::exchange(m_wPendingFile, kNoFile);
        soundNo = std::exchange(m_dwPendingSound, kNoSound);
    }
    if (m_pProject)
        m_pProject->CleanMp3TerminatedFlag();
    m_nStop = 0;
    if (!m_pProject)
        return 0;
    const bool found = KTSoftGuard(m_pProject, false, [&] {
        if (fileNo == kNoFile || soundNo == kNoSound)
            return false;
        // The data file's pronunciation area (its directory's sound item).
        const DWORD area = m_pDataMng ? m_pDataMng->GetSoundAddr(fileNo) : kNoArea;
        if (area == kNoArea)
            return false;
        m_pProject->NC_SetAddr(fileNo, area);
        m_pProject->NC_Read(fileNo, 16);
        m_pProject->NC_SetAddr(fileNo, SoundEntryAddr(area, soundNo));
        const BYTE* entry = m_pProject->NC_Read(fileNo, 8);
        if (!entry)
            return false;
        const DWORD offset = ReadBigEndian32(entry);
        const DWORD length = ReadBigEndian32(entry + 4);
        // A damaged entry would have the player read past the file's end, where every read
        // gives zeros, for as long as the stored length says.
        const std::uint64_t end = std::uint64_t(area) + offset + length;
        const DWORD size = m_pDataMng->FileSize(fileNo);
        if (end > size) {
            const TNCFileUnit* unit = m_pProject->GetFileCacheApp()->GetFileUnit(fileNo);
            std::fprintf(stderr,
                         "Sound %u of %s is damaged: its stored place (%u bytes at offset %u of "
                         "the sound area at %u) runs past the file's end (%u bytes)\n",
                         static_cast<unsigned>(soundNo),
                         plat::Utf16ToUtf8(unit->m_strFileName).c_str(),
                         static_cast<unsigned>(length), static_cast<unsigned>(offset),
                         static_cast<unsigned>(area), static_cast<unsigned>(size));
            return false;
        }
        m_pProject->NC_SetAddr(fileNo, area + offset);
        m_dwSourceAddr = area + offset;
        m_dwSourceLeft = length;
        return m_pProject->IsAutoTest() == 0;
    });
    if (!found)
        return 0;
    MP3_Initialize();
    if (!Init_MPEG(m_dwSourceLeft, m_ring, kRingSize, fileNo))
        return 0;
    return OpenAudioDevice();
}

// ---------------------------------------------------------------------------
// Decoding loop

int CKTMp3Player::Init_MPEG(DWORD total, BYTE* ring, DWORD size, WORD fileNo) {
    init_cycle(total, ring, size, fileNo);
    m_dwFirstHeaderRead = 0;
    m_dwMainDataSize = 0;
    m_dwFrameSize = 0;
    m_dwHeadersFound = 0;
    m_args = {both, 1, 5, &m_hWaveOut};
    return read_header();
}

DWORD CKTMp3Player::get_layer() {
    OpenSynthesisFilter(5, 0);
    const bool single = m_dwMode == kSingleChannel;
    if (m_dwLayer == 3)
        OpenLayerIIIDecoder(single ? left : m_args.which_c);
    if (!single)
        OpenSynthesisFilter(5, 1);
    return m_dwLayer;
}

int CKTMp3Player::maplay() {
    get_layer();
    while (m_dwLayer == 3) {
        decode();
        if (!read_header() || m_nStop.load() != 0)
            break;
        if (m_pProject && !m_pMemSource &&
            (m_pProject->GetSoftExceptionState() == 1 || m_pProject->GetConnectedState() != 1))
            break;
    }
    return 0;
}

bool CKTMp3Player::DecodeMemory(const BYTE* data, std::size_t size, std::vector<std::int16_t>& pcm,
                                int* channels, int* rate) {
    pcm.clear();
    m_pMemSource = data;
    m_nMemSize = size;
    m_pCapture = &pcm;
    m_dwSourceAddr = 0;
    m_dwSourceLeft = static_cast<DWORD>(std::min<std::size_t>(size, 0xFFFFFFFFu));
    m_nStop = 0;
    bool ok = Init_MPEG(m_dwSourceLeft, m_ring, kRingSize, 0) && OpenAudioDevice();
    if (ok) {
        if (channels)
            *channels = static_cast<int>(m_dwChannels);
        if (rate)
            *rate = static_cast<int>(kFrequencies[m_dwVersion][m_dwFrequency]);
        // Room for every frame the stream can hold at the first frame's size.
        const std::size_t frameBytes = std::max<std::size_t>(m_dwFrameSize + 4, 24);
        pcm.reserve((size / frameBytes + 2) * (m_dwVersion ? 1152 : 576) * m_dwChannels);
        maplay();
        CloseAudioDevice();
    }
    m_pMemSource = nullptr;
    m_nMemSize = 0;
    m_pCapture = nullptr;
    return ok;
}

// ---------------------------------------------------------------------------
// Input ring

int CKTMp3Player::FetchSound(BYTE* dst, int n) {
    if (n <= 0)
        return 0;
    if (m_pMemSource) {
        const std::size_t at = m_dwSourceAddr;
        const std::size_t have = at < m_nMemSize ? std::min<std::size_t>(m_nMemSize - at, n) : 0;
        if (have)
            std::memcpy(dst, m_pMemSource + at, have);
        std::memset(dst + have, 0, static_cast<std::size_t>(n) - have);
        return 0;
    }
    if (!m_pProject)
        return -1;
    return m_pProject->NC_ReadExMp3(m_wFileNo, dst, static_cast<DWORD>(n), m_dwSourceAddr);
}

void CKTMp3Player::init_cycle(DWORD total, BYTE* ring, DWORD size, WORD fileNo) {
    m_pRingStart = m_pRingRead = m_pRingWrite = ring;
    m_dwRingSize = size;
    m_wFileNo = fileNo;
    // A length beyond the signed range counts as the largest one, not as negative.
    m_nNotFetched =
        static_cast<std::int32_t>(std::min<DWORD>(total, std::numeric_limits<std::int32_t>::max()));
    const std::int32_t n = std::min<std::int32_t>(m_nNotFetched, static_cast<std::int32_t>(size));
    m_bMoreToFetch = m_nNotFetched > static_cast<std::int32_t>(size);
    m_nAvailable = n;
    if (FetchSound(ring, n) == -1)
        m_nStop = 1;
    m_pRingWrite = ring + (static_cast<DWORD>(n) % size);
    m_dwSourceAddr += static_cast<DWORD>(n);
    m_dwSourceLeft -= std::min<DWORD>(m_dwSourceLeft, static_cast<DWORD>(n));
    m_nLastFetch = n;
}

int CKTMp3Player::write_frames() {
    const std::int32_t size = static_cast<std::int32_t>(m_dwRingSize);
    const std::int32_t free = m_pRingRead > m_pRingWrite
                                  ? static_cast<std::int32_t>(m_pRingRead - m_pRingWrite)
                                  : size - static_cast<std::int32_t>(m_pRingWrite - m_pRingRead);
    m_nNotFetched -= m_nLastFetch;
    std::int32_t count = free;
    if (m_nNotFetched <= free) {
        m_bMoreToFetch = 0;
        if (m_nNotFetched <= 0)
            return 0;
        count = m_nNotFetched;
    }
    if (FetchSound(m_staging, count) == -1) {
        m_nStop = 1;
        m_bMoreToFetch = 0;
        m_nLastFetch = 0;
        return 0;
    }
    m_dwSourceAddr += static_cast<DWORD>(count);
    m_dwSourceLeft -= std::min<DWORD>(m_dwSourceLeft, static_cast<DWORD>(count));
    m_nAvailable += count;
    m_nLastFetch = count;
    const std::int32_t toEnd = static_cast<std::int32_t>(m_pRingStart + size - m_pRingWrite);
    const std::int32_t first = std::min(count, toEnd);
    std::memcpy(m_pRingWrite, m_staging, static_cast<std::size_t>(first));
    std::memcpy(m_pRingStart, m_staging + first, static_cast<std::size_t>(count - first));
    m_pRingWrite = m_pRingStart + (m_pRingWrite - m_pRingStart + count) % size;
    return 1;
}

int CKTMp3Player::read_cycle(BYTE* dst, int n) {
    if (n <= 0 || !m_pRingStart)
        return 0;
    if (m_nAvailable < n && m_bMoreToFetch)
        write_frames();
    // Never more than is there: a short refill gives what it brought.
    if (m_nAvailable <= 0)
        return 0;
    n = std::min(n, m_nAvailable);
    m_nAvailable -= n;
    const std::int32_t size = static_cast<std::int32_t>(m_dwRingSize);
    const std::int32_t toEnd = static_cast<std::int32_t>(m_pRingStart + size - m_pRingRead);
    const std::int32_t first = std::min(n, toEnd);
    std::memcpy(dst, m_pRingRead, static_cast<std::size_t>(first));
    std::memcpy(dst + first, m_pRingStart, static_cast<std::size_t>(n - first));
    m_pRingRead = m_pRingStart + (m_pRingRead - m_pRingStart + n) % size;
    return n;
}

void CKTMp3Player::seek_cycle(int n) {
    if (n <= 0 || !m_pRingStart)
        return;
    const std::int32_t size = static_cast<std::int32_t>(m_dwRingSize);
    n = std::min(n, size);
    m_pRingRead = m_pRingStart + ((m_pRingRead - m_pRingStart) - n + size) % size;
    m_nAvailable += n;
}

// ---------------------------------------------------------------------------
// Output

int CKTMp3Player::OpenAudioDevice() {
    return create_obuffer(&m_args);
}
void CKTMp3Player::CloseAudioDevice() {
    CloseMCIbuffer();
}
void CKTMp3Player::CloseMp3Device() {
    CloseAudioDevice();
}

int CKTMp3Player::create_obuffer(_MPEG_Args* args) {
    const DWORD channels = (m_dwMode == kSingleChannel || args->which_c != both) ? 1 : 2;
    return OpenMCIbuffer(channels, args);
}

void TWaveCompletion::Done(CKTMp3Player* player) {
    plat::CCriticalSectionLock lock(&player->m_doneLock);
    ++player->m_nDone;
    if (player->m_hDoneEvent)
        plat::SetEvent(player->m_hDoneEvent);
}

int CKTMp3Player::OpenMCIbuffer(DWORD channels, _MPEG_Args* args) {
    (void)args;
    m_dwChannels = channels;
    DWORD length = channels * 73728;
    if (m_dwVersion == 0)
        length /= 2;
    if (m_dwLayer == 1)
        length /= 3;
    // A capture takes every frame's samples out at once: room for one frame
    // (at most 1152 samples a channel) is all it needs, and small buffers
    // keep decoding in memory free of large allocations.
    if (m_pCapture)
        length = std::min<DWORD>(length, channels * 1152 * 2 * 2);
    m_dwBufferLength = length;
    m_dwPriming = 0;
    m_dwFramesInBuffer = 0;
    m_bDeviceLost = false;
    {
        plat::CCriticalSectionLock lock(&m_doneLock);
        m_nDone = 0;
    }
    const DWORD rate = kFrequencies[m_dwVersion][m_dwFrequency];
    m_pWaveFormat = new plat::WAVEFORMATEX{plat::WAVE_FORMAT_PCM,
                                           static_cast<WORD>(channels),
                                           rate,
                                           rate * channels * 2,
                                           static_cast<WORD>(channels * 2),
                                           16,
                                           0};
    m_ppWaveHdr = new plat::WAVEHDR* [3] {};
    if (!m_pCapture) {
        m_hDoneEvent = plat::CreateEventW(nullptr, 0, 0, nullptr);
        if (!m_hDoneEvent || plat::waveOutOpen(&m_hWaveOut, plat::WAVE_MAPPER, m_pWaveFormat,
                                               reinterpret_cast<std::uintptr_t>(&WaveCallback),
                                               reinterpret_cast<std::uintptr_t>(this),
                                               plat::CALLBACK_FUNCTION | plat::WAVE_ALLOWSYNC) !=
                                 plat::MMSYSERR_NOERROR) {
            m_hWaveOut = nullptr;
            if (m_hDoneEvent)
                plat::CloseHandle(m_hDoneEvent);
            m_hDoneEvent = nullptr;
            delete[] m_ppWaveHdr;
            m_ppWaveHdr = nullptr;
            delete m_pWaveFormat;
            m_pWaveFormat = nullptr;
            return 0;
        }
    }
    for (int i = 0; i < 3; ++i) {
        auto* h = new plat::WAVEHDR{};
        // Played buffers start zeroed; a capture reads only what a frame wrote.
        h->lpData = m_pCapture ? new char[length] : new char[length]();
        h->dwBufferLength = length;
        m_ppWaveHdr[i] = h;
    }
    m_dwBufPos[0] = 0;
    m_dwBufPos[1] = 2;
    return 1;
}

void CKTMp3Player::append(DWORD channel, std::int16_t sample) {
    DWORD& pos = m_dwBufPos[channel & 1];
    if (!m_ppWaveHdr || pos + 2 > m_dwBufferLength)
        return;
    BYTE* p = reinterpret_cast<BYTE*>(m_ppWaveHdr[2]->lpData) + pos;
    const auto u = static_cast<std::uint16_t>(sample);
    p[0] = static_cast<BYTE>(u & 0xFF);
    p[1] = static_cast<BYTE>(u >> 8);
    pos += 2 * m_dwChannels;
}

void CKTMp3Player::wave_swap() {
    plat::WAVEHDR* third = m_ppWaveHdr[2];
    m_ppWaveHdr[2] = m_ppWaveHdr[1];
    m_ppWaveHdr[1] = m_ppWaveHdr[0];
    m_ppWaveHdr[0] = third;
}

void CKTMp3Player::PrepareCleanBuffer() {
    // From the first sample slot not written: the left channel's next slot comes before the
    // right channel's, so zeroing from the right one's would keep a stale left sample.
    DWORD from = m_dwBufPos[0];
    if (m_dwChannels > 1)
        from = std::min(from, m_dwBufPos[1]);
    from = std::min(from, m_dwBufferLength);
    std::memset(m_ppWaveHdr[2]->lpData + from, 0, m_dwBufferLength - from);
}

void CKTMp3Player::TakeCompletion(DWORD waitMs, DWORD deadlineMs) {
    const DWORD start = plat::GetTickCount();
    while (!m_bDeviceLost) {
        {
            plat::CCriticalSectionLock lock(&m_doneLock);
            if (m_nDone > 0) {
                --m_nDone;
                return;
            }
        }
        plat::WaitForSingleObject(m_hDoneEvent, waitMs);
        if (plat::GetTickCount() - start >= deadlineMs) {
            // The device hands nothing back: give it up and end the sound.
            m_bDeviceLost = true;
            m_nStop = 1;
        }
    }
}

namespace {
void WriteHeader(plat::HWAVEOUT device, plat::WAVEHDR* h) {
    if (h->dwFlags & plat::WHDR_PREPARED)
        plat::waveOutUnprepareHeader(device, h, sizeof *h);
    plat::waveOutPrepareHeader(device, h, sizeof *h);
    plat::waveOutWrite(device, h, sizeof *h);
    h->dwUser = 1;
}
} // namespace

void CKTMp3Player::write_buffer(int) {
    if (!m_ppWaveHdr)
        return;
    if (m_pCapture) {
        const DWORD bytes = std::min(m_dwBufPos[0], m_dwBufferLength);
        const auto* p = reinterpret_cast<const BYTE*>(m_ppWaveHdr[2]->lpData);
        // Appended a chunk at a time (no zero-filling of the new room).
        std::int16_t chunk[512];
        for (DWORD from = 0; from + 1 < bytes;) {
            const DWORD n = std::min<DWORD>((bytes - from) / 2, 512);
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(chunk, p + from, n * 2); // the buffer holds little-endian samples
            } else {
                for (DWORD i = 0; i < n; ++i)
                    chunk[i] =
                        static_cast<std::int16_t>(p[from + 2 * i] | (p[from + 2 * i + 1] << 8));
            }
            m_pCapture->insert(m_pCapture->end(), chunk, chunk + n);
            from += n * 2;
        }
        m_dwBufPos[0] = 0;
        m_dwBufPos[1] = 2;
        return;
    }
    if ((++m_dwFramesInBuffer & 31) != 0)
        return;
    m_dwFramesInBuffer = 0;
    switch (m_dwPriming) {
    case 0:
        m_dwPriming = 1;
        wave_swap();
        break;
    case 1:
        m_dwPriming = 2;
        WriteHeader(m_hWaveOut, m_ppWaveHdr[0]);
        wave_swap();
        WriteHeader(m_hWaveOut, m_ppWaveHdr[0]);
        break;
    default:
        WriteHeader(m_hWaveOut, m_ppWaveHdr[2]);
        wave_swap();
        if (m_ppWaveHdr[2]->dwUser)
            TakeCompletion(10000, m_dwDeviceTimeout);
        break;
    }
    m_dwBufPos[0] = 0;
    m_dwBufPos[1] = 2;
}

void CKTMp3Player::CloseMCIbuffer() {
    if (!m_ppWaveHdr)
        return;
    if (!m_pCapture) {
        if (m_dwPriming == 1)
            WriteHeader(m_hWaveOut, m_ppWaveHdr[0]);
        PrepareCleanBuffer();
        WriteHeader(m_hWaveOut, m_ppWaveHdr[2]);
        wave_swap();
        for (int i = 2; i >= 0; --i)
            if (m_ppWaveHdr[i]->dwUser)
                TakeCompletion(20, m_dwDeviceTimeout);
        if (m_bDeviceLost)
            plat::waveOutReset(m_hWaveOut); // every buffer comes back before it is freed
        for (int i = 0; i < 3; ++i)
            plat::waveOutUnprepareHeader(m_hWaveOut, m_ppWaveHdr[i], sizeof(plat::WAVEHDR));
        const DWORD start = plat::GetTickCount();
        while (plat::waveOutClose(m_hWaveOut) == plat::WAVERR_STILLPLAYING) {
            if (plat::GetTickCount() - start >= m_dwDeviceTimeout) {
                plat::waveOutReset(m_hWaveOut);
                continue;
            }
            plat::Sleep(256);
        }
        m_hWaveOut = nullptr;
        plat::CCriticalSectionLock lock(&m_doneLock);
        plat::CloseHandle(m_hDoneEvent);
        m_hDoneEvent = nullptr;
    }
    for (int i = 2; i >= 0; --i) {
        delete[] m_ppWaveHdr[i]->lpData;
        delete m_ppWaveHdr[i];
    }
    delete[] m_ppWaveHdr;
    m_ppWaveHdr = nullptr;
    delete m_pWaveFormat;
    m_pWaveFormat = nullptr;
}
