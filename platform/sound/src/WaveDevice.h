// Internal: the wave-out device record and the sink interface.
#pragma once

#include "platform/waveout.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {

/// Where written buffers go. Consume runs on the device's completion thread
/// without the device lock; it returns false when it did not consume the
/// buffer (stalled, or a reset came first).
class IWaveSink {
public:
    virtual ~IWaveSink() = default;
    virtual void Attach(TWaveOutDevice&) {}
    virtual void Written(WAVEHDR*) {}
    virtual void Reset() {}
    virtual bool Consume(TWaveOutDevice& device, WAVEHDR* header) = 0;
};

/// The SDL2 audio sink, or null when no audio device opens.
std::unique_ptr<IWaveSink> MakeSdlSink(const WAVEFORMATEX& format);

struct TWaveOutDevice {
    WAVEFORMATEX m_format{};
    WAVEOUTPROC m_callback = nullptr;
    std::uintptr_t m_instance = 0;
    std::unique_ptr<IWaveSink> m_sink;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<WAVEHDR*> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    unsigned m_resetGeneration = 0;
    int m_callbacksRunning = 0;
    std::thread m_thread;

    void Start();
    void Run();
    void Notify(UINT message, WAVEHDR* header);
    /// Sleeps ms unless a reset or the close comes first; true when it slept out.
    bool WaitUnlessReset(DWORD ms);
};

} // namespace plat
