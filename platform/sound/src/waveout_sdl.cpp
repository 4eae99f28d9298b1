// The SDL2 sink of wave-out: the user's sound device.
//
// Written buffers are queued to SDL at once (SDL_QueueAudio), so the device
// plays them back to back; each buffer's end is recorded as a position in
// the stream of queued bytes. The completion thread hands a buffer back when
// the bytes played (queued minus still waiting) have passed its end.
#include "WaveDevice.h"

#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace plat {
namespace {

std::mutex g_sdlLock;

bool InitAudio() {
    std::lock_guard lock(g_sdlLock);
    if (SDL_WasInit(SDL_INIT_AUDIO))
        return true;
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

class CSdlSink : public IWaveSink {
public:
    explicit CSdlSink(SDL_AudioDeviceID id) : m_id(id) {}
    ~CSdlSink() override {
        std::lock_guard lock(g_sdlLock);
        SDL_CloseAudioDevice(m_id);
    }
    void Written(WAVEHDR* h) override {
        std::lock_guard lock(m_lock);
        SDL_QueueAudio(m_id, h->lpData, h->dwBufferLength);
        m_queued += h->dwBufferLength;
        m_end[h] = m_queued;
    }
    void Reset() override {
        std::lock_guard lock(m_lock);
        SDL_ClearQueuedAudio(m_id);
        m_end.clear();
    }
    bool Consume(TWaveOutDevice& device, WAVEHDR* h) override {
        for (;;) {
            {
                std::lock_guard lock(m_lock);
                const auto it = m_end.find(h);
                if (it == m_end.end())
                    return false;
                const std::uint64_t played = m_queued - SDL_GetQueuedAudioSize(m_id);
                if (played >= it->second) {
                    m_end.erase(it);
                    return true;
                }
            }
            if (!device.WaitUnlessReset(5))
                return false;
        }
    }

private:
    SDL_AudioDeviceID m_id;
    std::mutex m_lock;
    std::uint64_t m_queued = 0;
    std::unordered_map<WAVEHDR*, std::uint64_t> m_end;
};

} // namespace

std::unique_ptr<IWaveSink> MakeSdlSink(const WAVEFORMATEX& format) {
    if (!InitAudio())
        return nullptr;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.nSamplesPerSec);
    want.format = format.wBitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
    want.channels = static_cast<Uint8>(format.nChannels);
    want.samples = 2048;
    SDL_AudioDeviceID id;
    {
        std::lock_guard lock(g_sdlLock);
        id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    }
    if (id == 0)
        return nullptr;
    SDL_PauseAudioDevice(id, 0);
    return std::make_unique<CSdlSink>(id);
}

} // namespace plat
