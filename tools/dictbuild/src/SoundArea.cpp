// Pronunciation area builder and the cutting of a stream of spoken words
// (see tools/SoundArea.h).
//
// Cutting: the WAV's samples are scanned for pauses (runs of quiet samples of
// a minimum length, long enough that no pause inside a word counts); each
// stretch between pauses is one word. The encoder delays its output by 1105
// samples (576 of its own and 529 of the decoder's filter bank), so the word's
// samples [s, e] are output samples [s + 1105, e + 1105], which lie in frames
// (s + 1105) / F to (e + 1105) / F (F samples a frame: 1152 for MPEG-1, 576
// for the low sampling rates). Two frames more on either side keep the filter
// bank's overlap and the word's soft edges; the pauses are many frames long,
// so neighbouring words never share a frame.
#include "tools/SoundArea.h"

#include "KTCommon/Mp3Layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace tools::dictbuild {

namespace {

void PutBig32(ByteVector& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 24);
    out[at + 1] = static_cast<std::uint8_t>(v >> 16);
    out[at + 2] = static_cast<std::uint8_t>(v >> 8);
    out[at + 3] = static_cast<std::uint8_t>(v);
}

} // namespace

bool BuildSoundArea(const std::vector<ByteVector>& sounds, ByteVector& out, std::string& error) {
    const std::uint64_t indexEnd =
        mp3::kSoundAreaHead + std::uint64_t(mp3::kSoundEntrySize) * sounds.size();
    std::uint64_t total = indexEnd;
    for (const ByteVector& s : sounds)
        total += s.size();
    if (total > 0xFFFFFFFFu) {
        error = "the sounds take more than 4 GiB, beyond the offsets of the sound index";
        return false;
    }
    out.assign(static_cast<std::size_t>(indexEnd), 0);
    out.reserve(static_cast<std::size_t>(total));
    // The head: "SND" and the sound count, for people reading a dump (the player skips it).
    out[0] = 'S';
    out[1] = 'N';
    out[2] = 'D';
    PutBig32(out, 4, static_cast<std::uint32_t>(sounds.size()));
    for (std::size_t n = 0; n < sounds.size(); ++n) {
        const std::size_t entry = mp3::kSoundAreaHead + mp3::kSoundEntrySize * n;
        PutBig32(out, entry, static_cast<std::uint32_t>(out.size()));
        PutBig32(out, entry + 4, static_cast<std::uint32_t>(sounds[n].size()));
        out.insert(out.end(), sounds[n].begin(), sounds[n].end());
    }
    return true;
}

namespace {

constexpr std::size_t kEncoderDelay = 1105;
constexpr std::size_t kMarginFrames = 2;
/// Shortest pause between words: 0.3 s at the WAV's rate.
constexpr double kMinPauseSeconds = 0.3;

std::uint32_t Le32(const ByteVector& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t Le16(const ByteVector& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

/// The samples of a 16-bit mono PCM WAV file and its rate; false when it is not one.
bool ReadWav(const ByteVector& wav, std::vector<std::int16_t>& pcm, std::uint32_t& rate) {
    if (wav.size() < 12 || std::string(wav.begin(), wav.begin() + 4) != "RIFF" ||
        std::string(wav.begin() + 8, wav.begin() + 12) != "WAVE")
        return false;
    bool format = false;
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        const std::string id(wav.begin() + static_cast<std::ptrdiff_t>(at),
                             wav.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::uint64_t size = Le32(wav, at + 4);
        const std::size_t body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > wav.size() || Le16(wav, body) != 1 ||
                Le16(wav, body + 2) != 1 || Le16(wav, body + 14) != 16)
                return false;
            rate = Le32(wav, body + 4);
            format = rate > 0;
        } else if (id == "data") {
            if (!format)
                return false;
            // A streaming writer may leave the size open: the data then runs to the end.
            const std::size_t end =
                static_cast<std::size_t>(std::min<std::uint64_t>(body + size, wav.size()));
            pcm.resize((end - body) / 2);
            for (std::size_t i = 0; i < pcm.size(); ++i)
                pcm[i] = static_cast<std::int16_t>(wav[body + 2 * i] | wav[body + 2 * i + 1] << 8);
            return true;
        }
        at = static_cast<std::size_t>(std::min<std::uint64_t>(body + size + (size & 1),
                                                               wav.size()));
    }
    return false;
}

struct TFrame {
    std::size_t offset, size;
};

/// The frames of an MPEG audio Layer III stream (after an ID3v2 tag, when there is one) and
/// the samples of each; false when a frame header is broken.
bool ReadFrames(const ByteVector& mp3, std::vector<TFrame>& frames, std::size_t& perFrame) {
    std::size_t at = 0;
    if (mp3.size() >= 10 && mp3[0] == 'I' && mp3[1] == 'D' && mp3[2] == '3')
        at = 10 + ((mp3[6] & 0x7F) << 21 | (mp3[7] & 0x7F) << 14 | (mp3[8] & 0x7F) << 7 |
                   (mp3[9] & 0x7F));
    frames.clear();
    perFrame = 0;
    while (at + 4 <= mp3.size()) {
        const std::uint32_t h = std::uint32_t(mp3[at]) << 24 | mp3[at + 1] << 16 |
                                mp3[at + 2] << 8 | mp3[at + 3];
        const std::uint32_t version = (h >> mp3::kVersionShift) & 1;
        const std::uint32_t layer = (h >> mp3::kLayerShift) & 3;
        const std::uint32_t bitrateIndex = (h >> mp3::kBitrateShift) & 15;
        const std::uint32_t freqIndex = (h >> mp3::kFrequencyShift) & 3;
        if ((h & mp3::kSyncMask) != mp3::kSyncMask || layer != 1 || freqIndex == 3 ||
            mp3::kBitrates[version][2][bitrateIndex] == 0)
            return false;
        const std::size_t size =
            (version ? 144 : 72) * mp3::kBitrates[version][2][bitrateIndex] /
                mp3::kFrequencies[version][freqIndex] +
            ((h >> mp3::kPaddingShift) & 1);
        perFrame = version ? 1152 : 576;
        frames.push_back({at, std::min(size, mp3.size() - at)});
        at += size;
    }
    return !frames.empty();
}

/// Whether a frame is an encoder's information frame ("Xing" or "Info"), which holds no sound.
bool IsInfoFrame(const ByteVector& mp3, const TFrame& f) {
    for (std::size_t i = f.offset + 4; i + 4 <= f.offset + f.size && i < f.offset + 64; ++i) {
        const std::string tag(mp3.begin() + static_cast<std::ptrdiff_t>(i),
                              mp3.begin() + static_cast<std::ptrdiff_t>(i + 4));
        if (tag == "Xing" || tag == "Info")
            return true;
    }
    return false;
}

} // namespace

std::vector<std::pair<std::size_t, std::size_t>>
SpokenRuns(const std::vector<std::int16_t>& pcm, std::size_t minPause, int threshold) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    bool inRun = false;
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        if (std::abs(static_cast<int>(pcm[i])) > threshold) {
            if (!inRun)
                first = i;
            inRun = true;
            last = i;
        } else if (inRun && i - last >= minPause) {
            runs.emplace_back(first, last);
            inRun = false;
        }
    }
    if (inRun)
        runs.emplace_back(first, last);
    return runs;
}

bool CutSoundStream(const ByteVector& mp3, const ByteVector& wav, std::size_t count,
                    std::vector<ByteVector>& sounds, std::string& error) {
    std::vector<std::int16_t> pcm;
    std::uint32_t rate = 0;
    if (!ReadWav(wav, pcm, rate)) {
        error = "the speech is no 16-bit mono PCM WAV file";
        return false;
    }
    std::vector<TFrame> frames;
    std::size_t perFrame = 0;
    if (!ReadFrames(mp3, frames, perFrame)) {
        error = "the sound stream is no MPEG audio Layer III stream";
        return false;
    }
    if (IsInfoFrame(mp3, frames.front()))
        frames.erase(frames.begin());
    const auto runs = SpokenRuns(pcm, static_cast<std::size_t>(rate * kMinPauseSeconds));
    if (runs.size() != count) {
        error = "the speech holds " + std::to_string(runs.size()) + " words between pauses, not " +
                std::to_string(count);
        return false;
    }
    sounds.clear();
    for (const auto& [s, e] : runs) {
        const std::size_t a = (s + kEncoderDelay) / perFrame;
        const std::size_t b = (e + kEncoderDelay) / perFrame;
        const std::size_t from = a > kMarginFrames ? a - kMarginFrames : 0;
        const std::size_t to = std::min(b + kMarginFrames, frames.size() - 1);
        if (from > to) {
            error = "the sound stream ends before its speech";
            return false;
        }
        const std::size_t begin = frames[from].offset;
        const std::size_t end = frames[to].offset + frames[to].size;
        sounds.emplace_back(mp3.begin() + static_cast<std::ptrdiff_t>(begin),
                            mp3.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return true;
}

bool ParseSoundList(const std::string& text, const std::string& baseDir,
                    std::vector<std::string>& files, std::string& error) {
    files.clear();
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        line.erase(0, first);
        if (line.back() == '/') {
            error = "line " + std::to_string(number) + ": '" + line + "' names no file";
            return false;
        }
        files.push_back(line[0] == '/' || baseDir.empty() ? line : baseDir + "/" + line);
    }
    return true;
}

} // namespace tools::dictbuild
