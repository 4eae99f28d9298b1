// Builder of a dictionary data file's pronunciation area (its sound item),
// the inverse of the pronunciation player's look-up; the layout comes from
// KTCommon/Mp3Layout.h: an 8-byte head, one 8-byte index entry a sound
// (big-endian offset from the area's start and length), then the sounds'
// MPEG audio frames one after another. Also the cutting of one stream of
// spoken words into one sound a word (the demo's pronunciations are spoken by
// one speech-synthesiser run and encoded by one encoder run, far faster than
// a run of each a word).
#pragma once

#include "tools/DictBuilder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools::dictbuild {

/// The pronunciation area of `sounds` (sound n is sounds[n]); false with a message when the
/// area would pass the 32-bit offsets of its index.
bool BuildSoundArea(const std::vector<ByteVector>& sounds, ByteVector& out, std::string& error);

/// Parses a sound list: one file name a line (sound n on line n + 1, counted from 0), names
/// relative to `baseDir` unless absolute; blank lines and '#' comments are passed over.
/// false with "line N: ..." when a line names a folder rather than a file.
bool ParseSoundList(const std::string& text, const std::string& baseDir,
                    std::vector<std::string>& files, std::string& error);

/// Spoken runs of 16-bit mono samples: the stretches between pauses, a pause being at least
/// `minPause` samples whose magnitude stays at or below `threshold`; [first, last] each.
std::vector<std::pair<std::size_t, std::size_t>>
SpokenRuns(const std::vector<std::int16_t>& pcm, std::size_t minPause, int threshold = 300);

/// Cuts one MPEG audio stream of spoken words into one sound a word. `wav` is the same speech
/// as a 16-bit mono WAV file (what the encoder read), where the pauses between the words are
/// found; `mp3` its encoding without a bit reservoir (lame --nores -t), so that every frame
/// decodes alone. Each word's sound is the frames that hold its samples (after the encoder's
/// delay) and two frames either side. false with a message when the WAV or the stream is not
/// of that form, or when the speech does not hold exactly `count` words.
bool CutSoundStream(const ByteVector& mp3, const ByteVector& wav, std::size_t count,
                    std::vector<ByteVector>& sounds, std::string& error);

} // namespace tools::dictbuild
