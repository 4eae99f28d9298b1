// CKTMp3Player: the pronunciation player and its MPEG audio Layer III decoder.
//
// One player per process (GetDefaultObject), reached by the engine root. A
// request names a data file and a sound index; the player looks the sound up
// in the file's pronunciation area, reads its first 8,192 bytes and opens the
// wave-out device on the calling thread, then decodes and plays on a thread of
// its own. A request made while a sound plays is stored, stops the current
// sound after its current frame, and is played by the same thread once the
// queued audio has drained.
//
// The decoder (frames and bit reservoir, Layer III, synthesis filter) lives in
// the same object; its operations keep their documented slot order below and
// are implemented in Mp3Frame.cpp, Mp3Layer3.cpp and Mp3Synthesis.cpp.
//
// Threads: the requesting thread and the playback thread meet on atomics (the
// running marker, the stop flag) and on m_requestLock, which guards the stored
// request and the playback thread's decision to end, so a request stored just
// as the thread ends is never lost. The device callback meets the playback
// thread through the completion counter's critical section and an event.
#pragma once

#include "KTCommon/Mp3Layout.h"
#include "platform/sync.h"
#include "platform/types.h"
#include "platform/waveout.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CKTProject;
class CDataMng;

enum e_channels { both = 0, left = 1, right = 2, downmix = 3 };
enum e_syncmode { INITIAL_SYNC = 0, STRICT_SYNC = 1 };

/// The argument record of a sound's output.
struct _MPEG_Args {
    e_channels which_c;
    int use_own_scalefactor;
    int scalefactor;
    plat::HWAVEOUT* phwo;
};

/// Layer III side information of one granule and channel.
struct gr_info_s {
    WORD part2_3_length;
    WORD big_values;
    WORD global_gain;
    WORD scalefac_compress;
    WORD window_switching_flag;
    WORD block_type;
    WORD mixed_block_flag;
    BYTE table_select[3];
    BYTE subblock_gain[3];
    WORD region0_count;
    WORD region1_count;
    WORD preflag;
    WORD scalefac_scale;
    WORD count1table_select;
};

struct III_side_info_t {
    struct {
        BYTE scfsi[4];
        gr_info_s gr[2];
    } ch[2];
    DWORD main_data_begin;
    DWORD private_bits;
};

/// Scale factors of one channel: 23 long bands, 3 windows of 13 short bands.
struct III_scalefac_t {
    BYTE l[23];
    BYTE s[3][13];
};

class CKTMp3Player final {
public:
    /// The one player, built on the first call; every call also records it as
    /// the player the playback thread reaches.
    static CKTMp3Player* GetDefaultObject(CKTProject* project);
    /// A player of its own (tests, the decoder's fuzz target and benchmark).
    explicit CKTMp3Player(CKTProject* project);
    CKTMp3Player(const CKTMp3Player&) = delete;
    CKTMp3Player& operator=(const CKTMp3Player&) = delete;

    virtual ~CKTMp3Player(); // 0
    /// Stops a running sound and forgets the stored request.
    virtual void FreeObject(); // 1
    /// Fetches the data-file manager, clears the running marker and the request.
    virtual void ResetObject(); // 2
    /// Plays sound soundNo of data file fileNo, after the current one if a sound plays.
    virtual void PlayASentence(WORD fileNo, DWORD soundNo); // 3
    /// Opens the output for the first header; 1, or 0 when no device opens.
    virtual int OpenAudioDevice(); // 4
    /// Drains and closes the output.
    virtual void CloseAudioDevice(); // 5
    /// Nothing to prepare; 1.
    virtual int MP3_Initialize(); // 6
    /// Stops the current sound and returns when the playback thread has ended; 1.
    virtual int MP3_Terminate(); // 7
    /// The playback thread's run: the current sound, then every stored request.
    virtual void PlayMp3Sentenct(); // 8
    /// Closes the output of the sound just played.
    virtual void CloseMp3Device(); // 9
    /// Marks the playback thread ended (and ends it when called on it).
    virtual void ExitThread(); // 10
    /// Decodes and plays frames until the sound ends or is stopped; 0.
    virtual int maplay(); // 11
    /// Fills the input ring, clears the frame reader and reads the first header; 1/0.
    virtual int Init_MPEG(DWORD total, BYTE* ring, DWORD size, WORD fileNo); // 12
    /// Fills the input ring with the sound's first bytes.
    virtual void init_cycle(DWORD total, BYTE* ring, DWORD size, WORD fileNo); // 13
    /// Opens wave-out with the given channel count; 1, or 0 on failure.
    virtual int OpenMCIbuffer(DWORD channels, _MPEG_Args* args); // 14
    /// Pads, writes and drains the last buffers, then closes wave-out.
    virtual void CloseMCIbuffer(); // 15
    /// After each frame: hands a full buffer to the device every 32 frames.
    virtual void write_buffer(int); // 16
    /// Copies up to n bytes from the input ring; the bytes copied.
    virtual int read_cycle(BYTE* dst, int n); // 17
    /// Refills the consumed part of the ring from the unit; 1, or 0 at the end.
    virtual int write_frames(); // 18
    /// Moves the ring's read position back by n bytes.
    virtual void seek_cycle(int n); // 19
    /// Opens the output with 1 or 2 channels; 1/0.
    virtual int create_obuffer(_MPEG_Args* args); // 20
    /// Stores one 16-bit sample of a channel in the fill buffer.
    virtual void append(DWORD channel, std::int16_t sample); // 21
    /// Rotates the three output buffers.
    virtual void wave_swap(); // 22
    /// One CRC-16 step over the low n bits of value.
    virtual void add_bits(DWORD value, DWORD n); // 23
    /// Finds the next header and reads its frame; 1, or 0 at the end of the sound.
    virtual int read_header(); // 24
    /// Bytes of the frame after its header (main data size for Layer III).
    virtual int calculate_framesize(); // 25
    /// Searches the input for a header; 1 and the header, or 0 when the input ends.
    virtual int get_header(DWORD* header, e_syncmode mode); // 26
    /// Reads a frame body of up to 1732 bytes; 1 when a byte was read.
    virtual int read_frame(DWORD size); // 27
    /// The next n (<= 17) bits of the frame body; zeros past its end.
    virtual DWORD get_bits(DWORD n); // 28
    /// Records the fixed fields of the first header.
    virtual void set_syncword(DWORD syncword); // 29
    /// Clears the synthesis state.
    virtual void reset(); // 30
    /// Sets the output shift and channel mode of the synthesis filter.
    virtual void OpenSynthesisFilter(int shift, int twoChannels); // 31
    /// Matrixing of one time slot into the V buffers.
    virtual void compute_new_v(); // 32
    /// Windowing of one time slot into 32 PCM samples.
    virtual void compute_pcm_samples(); // 33
    /// The 18 time slots of the current channel and granule.
    virtual void Polyphase_Synthesis(); // 34
    /// Sets the Layer III decoder up for a sound; true.
    virtual bool OpenLayerIIIDecoder(e_channels which); // 35
    /// Reads the side information; 1, or 0 for a switched granule with block type 0.
    virtual int get_side_info();                                           // 36
    virtual void get_scale_factors(int ch, int gr);                        // 37
    virtual void get_LSF_scale_data(int ch, int gr);                       // 38
    virtual void get_LSF_scale_factors(int ch, int gr);                    // 39
    virtual void dequantize_sample(std::int32_t* out, int ch, int gr);     // 40
    virtual void reorder(const std::int32_t* in, int ch, int gr);          // 41
    virtual void i_stereo_k_values(DWORD position, DWORD scale, int line); // 42
    virtual void L3_stereo_procedure1(int gr);                             // 43
    virtual void layer3_stereo(int gr);                                    // 44
    virtual void antialias_calc(int limit);                                // 45
    virtual void antialias(int ch, int gr);                                // 46
    virtual void do_downmix();                                             // 47
    virtual void huffman_decode(int ch, int gr);                           // 48
    /// Appends n bytes of the frame's main data to the bit reservoir.
    virtual void ReadMp3Data(int n);                         // 49
    virtual void deq_smp(std::int32_t* out, int ch, int gr); // 50
    virtual void onchip_hybrid(int ch, int gr);              // 51
    /// Decodes one frame and hands its samples on.
    virtual void decode();               // 52
    virtual void Open_Bit_Reserve();     // 53
    virtual DWORD hgetbits(DWORD n);     // 54
    virtual void rewindNbytes(int n);    // 55
    virtual DWORD hget_8_bits();         // 56
    virtual DWORD hget_16_bits();        // 57
    virtual DWORD hget_24_bits();        // 58
    virtual void hybrid(int ch, int gr); // 59
    /// Looks the stored request up and opens its output; 1, or 0 when nothing plays.
    virtual int ReadMp3File(); // 60
    /// Reverses the byte order of a 32-bit value.
    virtual DWORD swap_int32(DWORD value); // 61

    /// 1 when no search runs and no soft exception is pending.
    int IsCanPlay();
    /// 1 when IsCanPlay and a request is stored.
    int IsCanPlayNext();
    /// Plays the stored request on the playback thread; 1 when one played.
    int PlayNext();
    /// Layer of the current frame; sets the synthesis filter and decoder up.
    DWORD get_layer();
    /// Zeroes the fill buffer from the last channel's write position to its end.
    void PrepareCleanBuffer();

    // --- our own, for tests, the fuzz target and the benchmark -------------
    /// Decodes a whole stream held in memory to interleaved 16-bit PCM the way
    /// the player would play it (no device). Returns false when no first
    /// header reads; channels and rate describe the output.
    bool DecodeMemory(const BYTE* data, std::size_t size, std::vector<std::int16_t>& pcm,
                      int* channels = nullptr, int* rate = nullptr);
    /// Whether a playback thread runs.
    bool IsPlaying() const { return m_hThread.load() != nullptr; }
    /// Milliseconds after which a device that hands nothing back is given up.
    void SetDeviceTimeout(DWORD ms) { m_dwDeviceTimeout = ms; }

private:
    friend struct TWaveCompletion;
    static DWORD PlaybackThread(void* parameter);
    /// Reads n bytes of the sound at the source address: 0, or -1 when not read.
    int FetchSound(BYTE* dst, int n);
    /// Takes one returned buffer, waiting waitMs at a time; gives the device up
    /// (and stops the sound) when nothing comes back within deadlineMs.
    void TakeCompletion(DWORD waitMs, DWORD deadlineMs);
    /// One bit of the reservoir (the Huffman walk's step).
    DWORD hget1bit() {
        const DWORD pos = m_dwResvBits++;
        return (m_resv[(pos >> 3) & 4095] >> (7 - (pos & 7))) & 1;
    }
    /// The next 8 bits of the reservoir, without taking them.
    DWORD PeekByte() const {
        const DWORD pos = m_dwResvBits;
        const DWORD word =
            (DWORD(m_resv[(pos >> 3) & 4095]) << 8) | m_resv[((pos >> 3) + 1) & 4095];
        return ((word << (pos & 7)) >> 8) & 0xFF;
    }
    /// Whether a first header is followed by another of its kind (or the end).
    bool ConfirmFirstHeader(DWORD header);
    /// Stores one slot's 32 transform values as the current write position's
    /// V values of the current channel (both buffers).
    void StoreV(const std::int16_t* x);
    /// Lines of the channel's working array, after stereo processing and
    /// reordering, past which every value is 0 (before alias reduction).
    int SpectrumEnd(int ch, int gr) const;

    // --- output --------------------------------------------------------------
    DWORD m_dwChannels = 1;
    plat::WAVEFORMATEX* m_pWaveFormat = nullptr;
    plat::WAVEHDR** m_ppWaveHdr = nullptr;
    DWORD m_dwFramesInBuffer = 0;
    DWORD m_dwPriming = 0;
    DWORD m_dwBufferLength = 0;
    DWORD m_dwBufPos[2] = {0, 2};

    // --- input ring ------------------------------------------------------------
    BYTE* m_pRingStart = nullptr;
    BYTE* m_pRingRead = nullptr;
    BYTE* m_pRingWrite = nullptr;
    BYTE m_bMoreToFetch = 0;
    DWORD m_dwRingSize = 8192;
    std::int32_t m_nNotFetched = 0;
    std::int32_t m_nAvailable = 0;
    std::int32_t m_nLastFetch = 0;
    WORD m_wFileNo = 0;

    // --- frame (9.102) -------------------------------------------------------
    DWORD m_dwVersion = 1;
    DWORD m_dwMode = 0;
    DWORD m_dwFrequency = 0;
    DWORD m_dwHeader = 0;
    DWORD m_dwLayer = 0;
    DWORD m_dwProtection = 1;
    DWORD m_dwBitrateIndex = 0;
    DWORD m_dwPadding = 0;
    DWORD m_dwModeExt = 0;
    DWORD m_dwFirstHeaderRead = 0;
    WORD m_wCrc = 0;
    DWORD m_dwFrameSize = 0;
    DWORD m_dwMainDataSize = 0;
    WORD m_wCrcRegister = 0;
    BYTE m_frame[1732 + 8] = {};
    DWORD m_dwBodyLength = 0;
    DWORD m_dwSyncWord = 0;
    DWORD m_dwSingleChannel = 0;
    DWORD m_dwHeadersFound = 0;
    DWORD m_dwFrameBit = 0; // bit position in the frame body (word cursor and bit index)
    III_side_info_t m_si{};
    // bit reservoir
    DWORD m_dwResvWrite = 0;
    DWORD m_dwResvBits = 0; // bits taken; its byte part indexes the ring modulo 4096
    BYTE m_resv[4096] = {};
    DWORD m_dwBytesAppended = 0;

    // --- Layer III (9.103) -----------------------------------------------------
    std::int16_t m_is[576 + 4] = {};
    std::int32_t m_overlap[2][576] = {};
    std::int32_t m_ro[2][576] = {};
    std::int32_t m_lr[2][576] = {};
    std::int32_t m_kl[576] = {};
    std::int32_t m_kr[576] = {};
    std::int32_t m_ratio[576] = {};
    std::int32_t m_work[576] = {};
    III_scalefac_t m_scalefac[2]{};
    DWORD m_dwPart2Start = 0;
    WORD m_wNonzero[2] = {576, 576};
    WORD m_wSfreq = 0;
    DWORD m_dwWhich = both;
    WORD m_wGranules = 2;
    WORD m_wChannels = 2;
    WORD m_wFirstChannel = 0;
    WORD m_wLastChannel = 1;
    std::int32_t m_lsfScale[45] = {};
    BYTE m_isPos[576] = {};

    // --- synthesis (9.104) -------------------------------------------------------
    std::int16_t m_V[2][2][512] = {};
    DWORD m_dwWritePos[2] = {0, 0};
    DWORD m_dwShift = 5;
    std::int32_t m_samples[32] = {};
    DWORD m_dwActualPos = 0;
    BYTE m_bTwoChannels = 0;
    BYTE m_bChannel = 0;

    // --- links, flags and threads ------------------------------------------------
    CKTProject* m_pProject;
    CDataMng* m_pDataMng = nullptr;
    std::atomic<std::int32_t> m_nStop{0};
    BYTE m_ring[8192] = {};
    BYTE m_staging[8192] = {};
    std::atomic<HANDLE> m_hThread{nullptr};
    HANDLE m_hEndedThread = nullptr; // handle of the last thread, closed once it has ended
    std::mutex m_requestLock;        // the stored request and the thread's decision to end
    WORD m_wPendingFile = 0xFFFF;
    DWORD m_dwPendingSound = 0xFFFFFFFF;
    DWORD m_dwSourceAddr = 0;
    DWORD m_dwSourceLeft = 0;

    // wave-out state (process-wide in the original; one per player here)
    _MPEG_Args m_args{};
    plat::HWAVEOUT m_hWaveOut = nullptr;
    HANDLE m_hDoneEvent = nullptr;
    std::int32_t m_nDone = 0;
    plat::CRITICAL_SECTION m_doneLock;
    DWORD m_dwDeviceTimeout = 30000;
    bool m_bDeviceLost = false;

    // memory source and PCM capture of DecodeMemory
    const BYTE* m_pMemSource = nullptr;
    std::size_t m_nMemSize = 0;
    std::vector<std::int16_t>* m_pCapture = nullptr;
};
