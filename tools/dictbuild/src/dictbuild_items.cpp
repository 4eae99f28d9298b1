// The item options of vardelin-dictbuild (see dictbuild_items.h).
#include "dictbuild_items.h"

#include "KTCommon/DictDataLayout.h"
#include "cli/FileIo.h"
#include "tools/FontTablesBuilder.h"
#include "tools/SoundArea.h"

#include <cstdio>
#include <filesystem>

namespace tools::dictbuild {

namespace {

// This prefix starts every message printed here.
constexpr const char* kName = "vardelin-dictbuild";

// Gives the folder that relative names are resolved against: "." for a bare name such as
// "sounds.txt", whose parent path is empty.
std::string FolderOf(const std::string& path) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

// Prints "name: path: error" to stderr and returns false, so a caller can return its result
// directly.
bool FailOn(const std::string& path, const std::string& error) {
    std::fprintf(stderr, "%s: %s: %s\n", kName, path.c_str(), error.c_str());
    return false;
}

} // namespace

// Binds each option to its field of `o`; the values arrive there when the app parses the command
// line.
void AddItemOptions(tools::cli::CApp& app, TItemOptions& o) {
    app.Option("--rules", o.rules,
               "mark-up rules: a file holding a 'rules' block of the source format (it "
               "replaces the source's block)");
    app.Option("--sounds", o.sounds,
               "sound item: a list of MPEG audio files, one a line (sound n on line n, "
               "from 0; names relative to the list's folder)");
    app.Option("--sound-stream", o.soundStream,
               "sound item from one MPEG audio stream of spoken words, encoded without a bit "
               "reservoir (lame --nores -t); needs --sound-speech and --sound-count");
    app.Option("--sound-speech", o.soundSpeech,
               "the same speech as a 16-bit mono WAV file, where the pauses between the "
               "words are found");
    app.Option("--sound-count", o.soundCount, "the number of words the speech holds");
    app.Option("--ext-images", o.extImages,
               "external-image area: a description of 'vardelin-mkfonttables extimage' "
               "(image files relative to its folder)");
}

// The three stream options must be all set or all unset, and a count of 0 counts as unset. For
// example, a stream and a speech file with no count is an error. A sound list cannot be combined
// with them, since both branches would set the same sound item.
std::string CheckItemOptions(const TItemOptions& o) {
    const bool stream = !o.soundStream.empty(), speech = !o.soundSpeech.empty();
    if (stream != speech || stream != (o.soundCount > 0))
        return "--sound-stream, --sound-speech and --sound-count go together";
    if (stream && !o.sounds.empty())
        return "--sounds and --sound-stream: one sound item";
    return {};
}

// Without --rules the source is left as it is and true is returned. The file is parsed as a whole
// source, but it may hold only a rules block.
bool ApplyRuleOption(const TItemOptions& o, TDictSource& source) {
    if (o.rules.empty())
        return true;
    std::string text, error;
    // ReadInputOrSay prints its own message, so a plain false is enough here.
    if (!files::ReadInputOrSay(kName, o.rules, kMaxInputBytes, text))
        return false;
    TDictSource rules;
    if (!ParseDictSource(text, rules, error))
        return FailOn(o.rules, error);
    if (!rules.rules.present)
        return FailOn(o.rules, "holds no 'rules' block");
    if (!rules.entries.empty() || !rules.patches.empty() || !rules.urls.empty() ||
        !rules.pictures.empty())
        return FailOn(o.rules, "holds more than a 'rules' block");
    // Only the rules are replaced; the rest of the parsed source stays.
    source.rules = std::move(rules.rules);
    return true;
}

// Each item is handled on its own, and a failure returns before any later item is set. After
// CheckItemOptions has passed, at most one of the two sound branches runs.
bool ApplyItemOptions(const TItemOptions& o, CDictFileBuilder& builder) {
    std::string text, error;
    if (!o.sounds.empty()) {
        if (!files::ReadInputOrSay(kName, o.sounds, kMaxInputBytes, text))
            return false;
        std::vector<std::string> names;
        if (!ParseSoundList(text, FolderOf(o.sounds), names, error))
            return FailOn(o.sounds, error);
        std::vector<ByteVector> sounds(names.size());
        // The running total is held to the same limit as a single file. It is checked after each
        // read, so reading stops at the file that crosses the limit.
        std::uint64_t total = 0;
        for (std::size_t n = 0; n < names.size(); ++n) {
            std::string bytes;
            if (!files::ReadInputOrSay(kName, names[n], kMaxInputBytes, bytes))
                return false;
            total += bytes.size();
            if (total > kMaxInputBytes)
                return FailOn(o.sounds,
                              "the sounds take more than " + files::LimitText(kMaxInputBytes));
            sounds[n].assign(bytes.begin(), bytes.end());
        }
        ByteVector area;
        // Sound n of the area is `sounds[n]`, the file on line n of the list.
        if (!BuildSoundArea(sounds, area, error))
            return FailOn(o.sounds, error);
        builder.SetItem(kt::dictfile::ITEM_SOUND, std::move(area));
        // The byte count printed is the sum of the input files, not the size of the built area.
        std::printf("%s: %s: %zu sounds, %zu bytes\n", kName, o.sounds.c_str(), sounds.size(),
                    static_cast<std::size_t>(total));
    }
    if (!o.soundStream.empty()) {
        ByteVector mp3, wav;
        if (!files::ReadInputOrSay(kName, o.soundStream, kMaxInputBytes, mp3) ||
            !files::ReadInputOrSay(kName, o.soundSpeech, kMaxInputBytes, wav))
            return false;
        std::vector<ByteVector> sounds;
        ByteVector area;
        // CutSoundStream cuts the MP3 into `soundCount` words at the pauses found in the WAV. An
        // error from either step is reported against the stream file.
        if (!CutSoundStream(mp3, wav, o.soundCount, sounds, error) ||
            !BuildSoundArea(sounds, area, error))
            return FailOn(o.soundStream, error);
        // Printed before the move, because `area` is handed to the builder right after.
        std::printf("%s: %s: %zu sounds, %zu bytes\n", kName, o.soundStream.c_str(), sounds.size(),
                    area.size());
        builder.SetItem(kt::dictfile::ITEM_SOUND, std::move(area));
    }
    if (!o.extImages.empty()) {
        // The description is read under the font-table tool's input limit, not this tool's.
        if (!files::ReadInputOrSay(kName, o.extImages, fonttables::kMaxInputBytes, text))
            return false;
        fonttables::TExtImageArea area;
        ByteVector bytes;
        // The description is parsed and then built, with its image files resolved from the
        // description's folder.
        if (!fonttables::ParseExtImageArea(text, FolderOf(o.extImages), area, error) ||
            !fonttables::BuildExtImageArea(area, bytes, error))
            return FailOn(o.extImages, error);
        builder.SetItem(kt::dictfile::ITEM_EXTIMAGE, std::move(bytes));
    }
    return true;
}

} // namespace tools::dictbuild
