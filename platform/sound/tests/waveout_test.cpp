// Wave-out: the memory and WAV sinks, the device's rules (prepare before
// write, still playing while queued, reset hands everything back, one
// WOM_DONE per buffer), and SDL2 audio on its dummy driver.
#include "platform/sync.h"
#include "platform/waveout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using namespace plat;

// Atomic because the callback bumps these on the completion thread while the test reads them.
struct TCounts {
    std::atomic<int> open{0}, done{0}, close{0};
};

// The instance value carries the TCounts the test passed to Open.
void Callback(HWAVEOUT, UINT message, std::uintptr_t instance, std::uintptr_t, std::uintptr_t) {
    auto* c = reinterpret_cast<TCounts*>(instance);
    if (message == WOM_OPEN)
        ++c->open;
    else if (message == WOM_DONE)
        ++c->done;
    else if (message == WOM_CLOSE)
        ++c->close;
}

// 16-bit PCM: 2 channels at 22050 Hz give 88200 bytes a second and a block of 4.
WAVEFORMATEX Format(WORD channels, DWORD rate) {
    return {WAVE_FORMAT_PCM,
            channels,
            rate,
            rate * channels * 2,
            static_cast<WORD>(channels * 2),
            16,
            0};
}

// Samples are stored low byte first, the order the memory sink reads back; the header points into
// this object, so a written TBuffer must not move.
struct TBuffer {
    std::vector<char> data;
    WAVEHDR header{};
    explicit TBuffer(std::initializer_list<std::int16_t> samples) {
        for (std::int16_t s : samples) {
            data.push_back(static_cast<char>(s & 0xFF));
            data.push_back(static_cast<char>((s >> 8) & 0xFF));
        }
        header.lpData = data.data();
        header.dwBufferLength = static_cast<DWORD>(data.size());
    }
};

// Polls for up to 2000 times 2 ms, about four seconds, and returns quietly; the check after it
// reports a timeout.
void WaitFor(const std::atomic<int>& value, int want) {
    for (int i = 0; i < 2000 && value.load() < want; ++i)
        Sleep(2);
}

// 22050 Hz with CALLBACK_FUNCTION set, so Callback receives every message.
MMRESULT Open(HWAVEOUT* device, TCounts& counts, WORD channels = 2) {
    const WAVEFORMATEX f = Format(channels, 22050);
    return waveOutOpen(device, WAVE_MAPPER, &f, reinterpret_cast<std::uintptr_t>(&Callback),
                       reinterpret_cast<std::uintptr_t>(&counts),
                       CALLBACK_FUNCTION | WAVE_ALLOWSYNC);
}

TEST(WaveOut, MemorySinkKeepsTheSamplesInOrderAndAnswersEachBufferOnce) {
    auto memory = std::make_shared<CWaveMemory>();
    SetWaveOutBackend(EWaveBackend::Memory, {}, memory);
    TCounts counts;
    HWAVEOUT device = nullptr;
    ASSERT_EQ(Open(&device, counts), MMSYSERR_NOERROR);
    TBuffer a{1, -2, 3, -4}, b{32767, -32768};
    // Writing before preparing is refused.
    EXPECT_EQ(waveOutWrite(device, &a.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(device, &a.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutPrepareHeader(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &a.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    WaitFor(counts.done, 2);
    EXPECT_EQ(counts.done.load(), 2);
    EXPECT_TRUE(a.header.dwFlags & WHDR_DONE);
    // Succeeds now because the completion thread cleared WHDR_INQUEUE.
    EXPECT_EQ(waveOutUnprepareHeader(device, &a.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(counts.open.load(), 1);
    EXPECT_EQ(counts.close.load(), 1);
    // Both buffers in write order; 32767 and -32768 test the extremes of the byte round trip.
    EXPECT_EQ(memory->Samples(), (std::vector<std::int16_t>{1, -2, 3, -4, 32767, -32768}));
    EXPECT_EQ(memory->Format().nChannels, 2);
    EXPECT_EQ(memory->Written(), 2);
    EXPECT_EQ(memory->Done(), 2);
}

TEST(WaveOut, AStalledDeviceStillPlaysUntilResetHandsEverythingBack) {
    auto memory = std::make_shared<CWaveMemory>();
    memory->SetStalled(true);
    SetWaveOutBackend(EWaveBackend::Memory, {}, memory);
    TCounts counts;
    HWAVEOUT device = nullptr;
    ASSERT_EQ(Open(&device, counts), MMSYSERR_NOERROR);
    TBuffer a{5, 6}, b{7, 8};
    for (TBuffer* x : {&a, &b}) {
        waveOutPrepareHeader(device, &x->header, sizeof(WAVEHDR));
        waveOutWrite(device, &x->header, sizeof(WAVEHDR));
    }
    // Gives the completion thread time to take the first buffer and stall on it.
    Sleep(30);
    EXPECT_EQ(counts.done.load(), 0);
    EXPECT_EQ(waveOutUnprepareHeader(device, &a.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(counts.done.load(), 2); // before reset returned
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    // A stalled sink consumes nothing, so the returned buffers left no samples.
    EXPECT_TRUE(memory->Samples().empty());
}

TEST(WaveOut, BadArgumentsAndFormatsAreRefused) {
    SetWaveOutBackend(EWaveBackend::Null);
    HWAVEOUT device = nullptr;
    WAVEFORMATEX f = Format(3, 22050);
    // Three channels fail the format check.
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, 0), WAVERR_BADFORMAT);
    // A null device pointer is caught before the format is looked at.
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutWrite(nullptr, nullptr, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(nullptr), MMSYSERR_INVALHANDLE);
}

TEST(WaveOut, WavFileSinkWritesAPlayableFile) {
    // %d becomes 1 only if this is the process's first WAV file open, which the file name read
    // below relies on.
    const std::string path = testing::TempDir() + "waveout-%d.wav";
    SetWaveOutBackend(EWaveBackend::WavFile, path);
    TCounts counts;
    HWAVEOUT device = nullptr;
    ASSERT_EQ(Open(&device, counts, 1), MMSYSERR_NOERROR);
    TBuffer a{100, -100, 200};
    waveOutPrepareHeader(device, &a.header, sizeof(WAVEHDR));
    waveOutWrite(device, &a.header, sizeof(WAVEHDR));
    WaitFor(counts.done, 1);
    // Closing destroys the file sink, which patches the sizes checked below.
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    std::ifstream in(testing::TempDir() + "waveout-1.wav", std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    // A 44-byte header and three 16-bit samples.
    ASSERT_EQ(bytes.size(), 44u + 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // Only the low byte is checked: 36 + 6 = 42.
    EXPECT_EQ(bytes[4], 36 + 6); // RIFF size
    EXPECT_EQ(bytes[22], 1);     // channels
    // 22050 is 0x5622, read back low byte first.
    EXPECT_EQ(bytes[24] | bytes[25] << 8, 22050);
    EXPECT_EQ(bytes[40], 6); // data size
    EXPECT_EQ(bytes[44], 100);
    std::remove((testing::TempDir() + "waveout-1.wav").c_str());
}

TEST(WaveOut, SdlAudioOnTheDummyDriverAnswersEveryBuffer) {
    // Must be set before SDL audio is first initialized; InitAudio skips initialization once audio
    // is up.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetWaveOutBackend(EWaveBackend::Sdl);
    TCounts counts;
    HWAVEOUT device = nullptr;
    ASSERT_EQ(Open(&device, counts), MMSYSERR_NOERROR);
    std::vector<TBuffer> buffers;
    // Reserving keeps emplace_back from moving buffers whose headers are already queued.
    buffers.reserve(3);
    for (int i = 0; i < 3; ++i) {
        buffers.emplace_back(std::initializer_list<std::int16_t>{});
        // 4096 bytes of value 1: 1024 stereo 16-bit frames per buffer.
        buffers.back().data.assign(2 * 2 * 1024, 1);
        buffers.back().header.lpData = buffers.back().data.data();
        buffers.back().header.dwBufferLength = static_cast<DWORD>(buffers.back().data.size());
        waveOutPrepareHeader(device, &buffers.back().header, sizeof(WAVEHDR));
        waveOutWrite(device, &buffers.back().header, sizeof(WAVEHDR));
    }
    WaitFor(counts.done, 3);
    EXPECT_EQ(counts.done.load(), 3);
    // Close is retried for up to about two seconds while it answers WAVERR_STILLPLAYING.
    for (int i = 0; i < 400 && waveOutClose(device) == WAVERR_STILLPLAYING; ++i)
        Sleep(5);
    if (counts.close.load() == 0) { // never hang the suite on a broken device
        // Reset hands back anything still queued so the second close can succeed.
        waveOutReset(device);
        waveOutClose(device);
    }
    EXPECT_EQ(counts.close.load(), 1);
}

} // namespace
