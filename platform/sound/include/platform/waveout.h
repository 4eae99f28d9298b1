// Wave-out: the sound output calls of the platform layer.
//
// Shaped like the Win32 wave-out calls the pronunciation player uses: a
// device is opened with a PCM format and a completion callback, buffers
// (WAVEHDR) are prepared and written, the device hands each written buffer
// back once with WOM_DONE on a thread of its own, and closing answers
// WAVERR_STILLPLAYING while buffers are queued. Back-ends:
//   - SDL2 audio: the user's sound device (the default);
//   - a sink that writes a WAV file, or one that keeps the samples in memory
//     (tests and the automatic test mode); the memory sink can also pace its
//     completions, or hold them back to play a device that never answers.
// The back-end is chosen with SetWaveOutBackend, or by the environment
// variable VARDELIN_SOUND ("sdl", "wav:PATH", "null") before the first open.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

struct TWaveOutDevice;
using HWAVEOUT = TWaveOutDevice*;
using MMRESULT = UINT;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
inline constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
inline constexpr DWORD WAVE_ALLOWSYNC = 0x0002;
inline constexpr UINT WOM_OPEN = 955;
inline constexpr UINT WOM_CLOSE = 956;
inline constexpr UINT WOM_DONE = 957;
inline constexpr WORD WAVE_FORMAT_PCM = 1;

inline constexpr DWORD WHDR_DONE = 0x01;
inline constexpr DWORD WHDR_PREPARED = 0x02;
inline constexpr DWORD WHDR_INQUEUE = 0x10;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    std::uintptr_t dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    std::uintptr_t reserved;
};

/// The completion callback (CALLBACK_FUNCTION): WOM_OPEN, WOM_DONE with the
/// header in param1, WOM_CLOSE. Runs on the device's own thread.
using WAVEOUTPROC = void (*)(HWAVEOUT device, UINT message, std::uintptr_t instance,
                             std::uintptr_t param1, std::uintptr_t param2);

/// Opens the output for 16-bit (or 8-bit) PCM; MMSYSERR_NOERROR and the device
/// in *device, else an error (WAVERR_BADFORMAT for a format it cannot play).
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format,
                     std::uintptr_t callback, std::uintptr_t instance, DWORD flags);
/// Marks a header ready for writing; MMSYSERR_INVALPARAM for a null header.
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
/// Undoes the preparation; WAVERR_STILLPLAYING while the header is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
/// Queues a prepared header; it comes back once with WOM_DONE.
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
/// Stops playing and hands every queued header back (WOM_DONE) before it returns.
MMRESULT waveOutReset(HWAVEOUT device);
/// Closes the device; WAVERR_STILLPLAYING (and nothing closed) while headers are queued.
MMRESULT waveOutClose(HWAVEOUT device);

/// Samples kept by the memory sink, with switches that shape its completions.
class CWaveMemory {
public:
    /// Everything written since the last Clear, as 16-bit samples interleaved.
    std::vector<std::int16_t> Samples() const;
    /// The format of the last open (zero before one).
    WAVEFORMATEX Format() const;
    int Opens() const;
    int Closes() const;
    /// Buffers written and buffers handed back.
    int Written() const;
    int Done() const;
    void Clear();
    /// Each buffer is handed back this many milliseconds after its
    /// predecessor (0: at once), as a device playing in real time would.
    void SetPaceMs(DWORD ms);
    /// With true, buffers are kept and never handed back (a device that never
    /// answers); waveOutReset still returns them.
    void SetStalled(bool stalled);

private:
    friend struct TWaveOutDevice;
    friend class CMemorySink;
    mutable std::mutex m_lock;
    std::vector<std::int16_t> m_samples;
    WAVEFORMATEX m_format{};
    int m_opens = 0, m_closes = 0, m_written = 0, m_done = 0;
    DWORD m_paceMs = 0;
    bool m_stalled = false;
};

enum class EWaveBackend { Sdl, WavFile, Memory, Null };
/// Chooses the back-end of later opens: a WAV file path for WavFile, the
/// memory record for Memory (kept alive by the caller while devices are open).
void SetWaveOutBackend(EWaveBackend backend, const std::string& wavPath = {},
                       std::shared_ptr<CWaveMemory> memory = nullptr);

} // namespace plat
