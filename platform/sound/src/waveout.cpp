// Wave-out devices: the queue of written buffers, the completion thread and
// the sinks (WAV file, memory, nothing); the SDL2 sink is in waveout_sdl.cpp.
//
// Every device has one completion thread. It takes the written buffers in
// order, lets the sink consume each (the memory and file sinks at once, or
// paced; the SDL sink when the audio device has pulled the buffer's bytes) and
// calls the owner's callback with WOM_DONE, outside the device lock.
// waveOutReset hands every queued buffer back before it returns;
// waveOutClose refuses while buffers are queued and joins the thread, so no
// callback runs after it has returned.
#include "platform/waveout.h"

#include "WaveDevice.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

// ---------------------------------------------------------------------------
// Memory record

std::vector<std::int16_t> CWaveMemory::Samples() const {
    // Returns a copy taken under the lock, so a test can read while the completion thread is still
    // appending.
    std::lock_guard lock(m_lock);
    return m_samples;
}
WAVEFORMATEX CWaveMemory::Format() const {
    std::lock_guard lock(m_lock);
    return m_format;
}
int CWaveMemory::Opens() const {
    std::lock_guard lock(m_lock);
    return m_opens;
}
int CWaveMemory::Closes() const {
    std::lock_guard lock(m_lock);
    return m_closes;
}
int CWaveMemory::Written() const {
    std::lock_guard lock(m_lock);
    return m_written;
}
int CWaveMemory::Done() const {
    std::lock_guard lock(m_lock);
    return m_done;
}
// Empties the samples and zeroes the four counters; the last format, the pace and the stalled
// switch are kept.
void CWaveMemory::Clear() {
    std::lock_guard lock(m_lock);
    m_samples.clear();
    m_opens = m_closes = m_written = m_done = 0;
}
void CWaveMemory::SetPaceMs(DWORD ms) {
    std::lock_guard lock(m_lock);
    m_paceMs = ms;
}
void CWaveMemory::SetStalled(bool stalled) {
    std::lock_guard lock(m_lock);
    m_stalled = stalled;
}

// ---------------------------------------------------------------------------
// Sinks

namespace {

// Consumes every buffer at once and drops its bytes, so each write is answered with WOM_DONE as
// soon as the completion thread reaches it.
class CNullSink : public IWaveSink {
public:
    bool Consume(TWaveOutDevice&, WAVEHDR*) override { return true; }
};

// Owns the FILE it is given: Open writes a 44-byte header with placeholder sizes, Consume appends
// raw bytes, and the destructor patches the sizes and closes the file.
class CFileSink : public IWaveSink {
public:
    explicit CFileSink(std::FILE* f) : m_file(f) {}
    // Runs when waveOutClose destroys the sink after joining the thread, or when Open fails in
    // waveOutOpen. For 6 data bytes, offset 4 gets 42 and offset 40 gets 6.
    ~CFileSink() override {
        // Patch the RIFF and data sizes now that the length is known.
        const DWORD riff = 36 + m_bytes;
        std::fseek(m_file, 4, SEEK_SET);
        WriteLe32(riff);
        std::fseek(m_file, 40, SEEK_SET);
        WriteLe32(m_bytes);
        std::fclose(m_file);
    }
    // Layout: RIFF and its size, a 16-byte fmt chunk (channels at 22, rate at 24, bits at 34),
    // then data and its size at 40; 36 is the RIFF size of an empty data chunk. Returns false once
    // any write has set the stream's error flag.
    bool Open(const WAVEFORMATEX& f) {
        std::fwrite("RIFF", 1, 4, m_file);
        WriteLe32(36);
        std::fwrite("WAVEfmt ", 1, 8, m_file);
        WriteLe32(16);
        WriteLe16(WAVE_FORMAT_PCM);
        WriteLe16(f.nChannels);
        WriteLe32(f.nSamplesPerSec);
        WriteLe32(f.nAvgBytesPerSec);
        WriteLe16(f.nBlockAlign);
        WriteLe16(f.wBitsPerSample);
        std::fwrite("data", 1, 4, m_file);
        WriteLe32(0);
        return std::ferror(m_file) == 0;
    }
    // Appends the whole dwBufferLength; dwBytesRecorded is not used.
    bool Consume(TWaveOutDevice&, WAVEHDR* h) override {
        std::fwrite(h->lpData, 1, h->dwBufferLength, m_file);
        m_bytes += h->dwBufferLength;
        return true;
    }

private:
    // Low byte first whatever the host's byte order, as RIFF requires.
    void WriteLe16(WORD v) {
        const BYTE b[2] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)};
        std::fwrite(b, 1, 2, m_file);
    }
    void WriteLe32(DWORD v) {
        const BYTE b[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8),
                           static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
        std::fwrite(b, 1, 4, m_file);
    }
    std::FILE* m_file;
    DWORD m_bytes = 0;
};

} // namespace

// Defined outside the unnamed namespace because CWaveMemory befriends plat::CMemorySink; a class
// there would be a different class and could not reach the private fields. Its own shared_ptr
// keeps the record alive as long as the sink.
class CMemorySink : public IWaveSink {
public:
    explicit CMemorySink(std::shared_ptr<CWaveMemory> memory) : m_memory(std::move(memory)) {}
    ~CMemorySink() override {
        std::lock_guard lock(m_memory->m_lock);
        ++m_memory->m_closes;
    }
    // Overwrites the format of any earlier open and counts this one.
    void Open(const WAVEFORMATEX& f) {
        std::lock_guard lock(m_memory->m_lock);
        m_memory->m_format = f;
        ++m_memory->m_opens;
    }
    // Called by waveOutWrite under the device lock, so Written counts a buffer before the
    // completion thread can consume it.
    void Written(WAVEHDR*) override {
        std::lock_guard lock(m_memory->m_lock);
        ++m_memory->m_written;
    }
    // The switches are read and the record unlocked before pacing, so readers and setters are not
    // blocked during the wait. Stalled returns false at once and Run then sleeps until a reset or
    // close; a pace cut short by either also returns false and records nothing.
    bool Consume(TWaveOutDevice& device, WAVEHDR* h) override {
        DWORD pace;
        {
            std::lock_guard lock(m_memory->m_lock);
            if (m_memory->m_stalled)
                return false;
            pace = m_memory->m_paceMs;
        }
        if (pace && !device.WaitUnlessReset(pace))
            return false;
        std::lock_guard lock(m_memory->m_lock);
        const auto* p = reinterpret_cast<const BYTE*>(h->lpData);
        // Joins byte pairs low byte first: 0xFE, 0xFF gives 0xFFFE, stored as -2. An odd trailing
        // byte is dropped.
        for (DWORD i = 0; i + 1 < h->dwBufferLength; i += 2)
            m_memory->m_samples.push_back(static_cast<std::int16_t>(p[i] | (p[i + 1] << 8)));
        ++m_memory->m_done;
        return true;
    }

private:
    std::shared_ptr<CWaveMemory> m_memory;
};

// ---------------------------------------------------------------------------
// Back-end choice

namespace {

// Process-wide choice; chosen stays false until SetWaveOutBackend or the first open, and fileCount
// numbers WAV files across all opens and is never reset.
struct TBackendChoice {
    std::mutex lock;
    bool chosen = false;
    EWaveBackend backend = EWaveBackend::Sdl;
    std::string path;
    std::shared_ptr<CWaveMemory> memory;
    int fileCount = 0;
};

TBackendChoice& Choice() {
    static TBackendChoice choice;
    return choice;
}

// Called with c.lock held. Unset, empty or sdl gives SDL; wav:PATH keeps PATH as is, %d included;
// any other value gives the null sink. Memory cannot be chosen here.
void ChooseFromEnvironment(TBackendChoice& c) {
    c.chosen = true;
    const char* env = std::getenv("VARDELIN_SOUND");
    if (!env || !*env || std::strcmp(env, "sdl") == 0) {
        c.backend = EWaveBackend::Sdl;
    } else if (std::strncmp(env, "wav:", 4) == 0) {
        c.backend = EWaveBackend::WavFile;
        c.path = env + 4;
    } else {
        c.backend = EWaveBackend::Null;
    }
}

} // namespace

// Only later opens see this; open devices keep their sink. Marking the choice made also stops the
// environment from being read.
void SetWaveOutBackend(EWaveBackend backend, const std::string& wavPath,
                       std::shared_ptr<CWaveMemory> memory) {
    TBackendChoice& c = Choice();
    std::lock_guard lock(c.lock);
    c.chosen = true;
    c.backend = backend;
    c.path = wavPath;
    c.memory = std::move(memory);
}

// ---------------------------------------------------------------------------
// Device

void TWaveOutDevice::Start() {
    // The thread holds this, so the device must outlive it; waveOutClose joins before deleting.
    m_thread = std::thread([this] { Run(); });
}

// Sleeps until ms pass or a wake shows stopping or a new generation: with 50 ms and a reset at 20
// ms it returns false after about 20 ms. Takes m_lock, so callers must not hold it.
bool TWaveOutDevice::WaitUnlessReset(DWORD ms) {
    std::unique_lock lock(m_lock);
    const unsigned generation = m_resetGeneration;
    m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                    [&] { return m_stopping || m_resetGeneration != generation; });
    return !m_stopping && m_resetGeneration == generation;
}

// Hands buffers back one at a time in write order. m_busy marks the front buffer as being
// consumed; reset waits for it to clear and close refuses while it is set.
void TWaveOutDevice::Run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || (!m_queue.empty() && !m_busy); });
        if (m_stopping)
            return;
        WAVEHDR* h = m_queue.front();
        // Lets the checks after Consume tell whether a reset came while the lock was released.
        const unsigned generation = m_resetGeneration;
        m_busy = true;
        // Unlocked so writes and resets can proceed and the sink can call WaitUnlessReset, which
        // takes this lock itself.
        lock.unlock();
        const bool consumed = m_sink->Consume(*this, h);
        lock.lock();
        m_busy = false;
        // Handed back here only when consumed, with no reset since and still at the front;
        // otherwise the reset returns it.
        if (!consumed || m_resetGeneration != generation || m_queue.empty() ||
            m_queue.front() != h) {
            // Stalled, or handed back by a reset meanwhile: wait for news.
            if (!consumed && m_resetGeneration == generation && !m_stopping)
                m_wake.wait(lock, [&] { return m_stopping || m_resetGeneration != generation; });
            continue;
        }
        // Dequeued and marked done before the callback, so the owner can unprepare or rewrite it
        // from inside WOM_DONE.
        m_queue.pop_front();
        h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        // Close sees an empty queue by now; this count makes it wait for the callback to return
        // before stopping the thread.
        ++m_callbacksRunning;
        lock.unlock();
        Notify(WOM_DONE, h);
        lock.lock();
        --m_callbacksRunning;
        m_wake.notify_all();
    }
}

// param1 is the header, null for WOM_OPEN and WOM_CLOSE; m_callback is null unless opened with
// CALLBACK_FUNCTION.
void TWaveOutDevice::Notify(UINT message, WAVEHDR* h) {
    if (m_callback)
        m_callback(this, message, m_instance, reinterpret_cast<std::uintptr_t>(h), 0);
}

// The device id is ignored. nBlockAlign and nAvgBytesPerSec are not checked. *device is nulled
// first, so every later failure leaves it null.
MMRESULT waveOutOpen(HWAVEOUT* device, UINT, const WAVEFORMATEX* format, std::uintptr_t callback,
                     std::uintptr_t instance, DWORD flags) {
    if (!device || !format)
        return MMSYSERR_INVALPARAM;
    *device = nullptr;
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels < 1 || format->nChannels > 2 ||
        (format->wBitsPerSample != 16 && format->wBitsPerSample != 8) ||
        format->nSamplesPerSec == 0)
        return WAVERR_BADFORMAT;
    TBackendChoice& c = Choice();
    std::unique_ptr<IWaveSink> sink;
    {
        std::lock_guard lock(c.lock);
        if (!c.chosen)
            ChooseFromEnvironment(c);
        switch (c.backend) {
        case EWaveBackend::Sdl:
            sink = MakeSdlSink(*format);
            if (!sink)
                return MMSYSERR_BADDEVICEID;
            break;
        case EWaveBackend::WavFile: {
            std::string path = c.path;
            // Only the first %d is replaced, by a count that grows with each file open:
            // waveout-%d.wav gives waveout-1.wav, then waveout-2.wav.
            if (const auto at = path.find("%d"); at != std::string::npos)
                path.replace(at, 2, std::to_string(++c.fileCount));
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (!f)
                return MMSYSERR_BADDEVICEID;
            auto file = std::make_unique<CFileSink>(f);
            // On failure the unique_ptr destroys the sink, whose destructor closes the file.
            if (!file->Open(*format))
                return MMSYSERR_ERROR;
            sink = std::move(file);
            break;
        }
        case EWaveBackend::Memory: {
            if (!c.memory)
                return MMSYSERR_BADDEVICEID;
            auto memory = std::make_unique<CMemorySink>(c.memory);
            memory->Open(*format);
            sink = std::move(memory);
            break;
        }
        case EWaveBackend::Null:
            sink = std::make_unique<CNullSink>();
            break;
        }
    }
    auto* d = new TWaveOutDevice;
    d->m_format = *format;
    d->m_callback = (flags & CALLBACK_FUNCTION) ? reinterpret_cast<WAVEOUTPROC>(callback) : nullptr;
    d->m_instance = instance;
    d->m_sink = std::move(sink);
    d->m_sink->Attach(*d);
    d->Start();
    // WOM_OPEN runs on the opening thread, before *device is set, so the callback gets the handle
    // only as its argument.
    d->Notify(WOM_OPEN, nullptr);
    *device = d;
    return MMSYSERR_NOERROR;
}

// Only sets the flag; the size argument is ignored and a header with no data is refused.
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* h, UINT) {
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!h || !h->lpData)
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(device->m_lock);
    if (h->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    h->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Unlike preparation, a null lpData is accepted.
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* h, UINT) {
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!h)
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(device->m_lock);
    if (h->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    h->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* h, UINT) {
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (!h)
        return MMSYSERR_INVALPARAM;
    {
        // The sink's Written runs under this device lock, so a sink must not take the device lock
        // there.
        std::lock_guard lock(device->m_lock);
        if (!(h->dwFlags & WHDR_PREPARED))
            return WAVERR_UNPREPARED;
        if (h->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        // Writing again clears WHDR_DONE left by an earlier round.
        h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        // The sink learns of the buffer before the completion thread can see it.
        device->m_sink->Written(h);
        device->m_queue.push_back(h);
        device->m_wake.notify_all();
    }
    return MMSYSERR_NOERROR;
}

// The new generation wakes any WaitUnlessReset and Run's stalled wait; the sink's Reset drops its
// pending data.
MMRESULT waveOutReset(HWAVEOUT device) {
    if (!device)
        return MMSYSERR_INVALHANDLE;
    std::deque<WAVEHDR*> returned;
    {
        std::unique_lock lock(device->m_lock);
        ++device->m_resetGeneration;
        device->m_wake.notify_all();
        device->m_sink->Reset();
        // A buffer the sink is consuming is handed back here too; the
        // completion thread sees the reset and leaves it.
        device->m_wake.wait(lock, [&] { return !device->m_busy; });
        // The whole queue, a buffer being consumed included, is marked done under the lock and
        // then answered in write order on the caller's thread.
        returned.swap(device->m_queue);
        for (WAVEHDR* h : returned)
            h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    }
    for (WAVEHDR* h : returned)
        device->Notify(WOM_DONE, h);
    return MMSYSERR_NOERROR;
}

// Refuses while a buffer is queued or being consumed, then waits for a WOM_DONE callback still
// running on the completion thread before stopping and joining it.
MMRESULT waveOutClose(HWAVEOUT device) {
    if (!device)
        return MMSYSERR_INVALHANDLE;
    {
        std::unique_lock lock(device->m_lock);
        if (!device->m_queue.empty() || device->m_busy)
            return WAVERR_STILLPLAYING;
        device->m_wake.wait(lock, [&] { return device->m_callbacksRunning == 0; });
        device->m_stopping = true;
        device->m_wake.notify_all();
    }
    device->m_thread.join();
    // Destroying the sink before WOM_CLOSE patches the WAV file, counts the memory close or closes
    // the SDL device; the handle is invalid once this returns.
    device->m_sink.reset();
    device->Notify(WOM_CLOSE, nullptr);
    delete device;
    return MMSYSERR_NOERROR;
}

} // namespace plat
