// The item options of vardelin-dictbuild: items a data file takes ready-made
// from files rather than from its source, kept apart from dictbuild_main.cpp:
//   --rules FILE       the mark-up rules: FILE holds a `rules` (or `rules user`)
//                      block in the source format; it replaces the source's block
//   --sounds LIST      the sound item (the pronunciation area, item 13): LIST
//                      names one MPEG audio file a line, sound n on line n
//                      (counted from 0), relative to LIST's folder
//   --sound-stream MP3 --sound-speech WAV --sound-count N
//                      the sound item from one stream of N spoken words: MP3 is
//                      WAV encoded without a bit reservoir (lame --nores -t); the
//                      words are cut at the pauses found in WAV, word n sound n
//   --ext-images DESC  the external-image area (item 14) from a description of
//                      `vardelin-mkfonttables extimage` (tools/FontTablesBuilder.h),
//                      image files relative to DESC's folder
#pragma once

#include "tools/DictBuilder.h"

#include "cli/Options.h"

#include <string>

namespace tools::dictbuild {

struct TItemOptions {
    std::string rules, sounds, extImages;
    std::string soundStream, soundSpeech;
    std::size_t soundCount = 0;
};

/// Registers the options.
void AddItemOptions(tools::cli::CApp& app, TItemOptions& o);
/// Checks that the options go together; an empty text when they do, else the usage error.
std::string CheckItemOptions(const TItemOptions& o);
/// Puts the rules into the source; false after saying why (file or format error).
bool ApplyRuleOption(const TItemOptions& o, TDictSource& source);
/// Hands the sound and external-image items to the builder; false after saying why.
bool ApplyItemOptions(const TItemOptions& o, CDictFileBuilder& builder);

} // namespace tools::dictbuild
