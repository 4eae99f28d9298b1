// The unit-image builder: its description reader, the image it lays out and
// its command line.
#include "tools/UnitImage.h"

#include "KTCommon/HistMemoFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <unistd.h>

#include "RunProgram.h"

namespace fs = std::filesystem;

namespace {

// A description that uses every section: EJ has no file key, so it gets the name "EJ.dat"; JE has
// no size, so it is laid out at 4096 bytes; the user dictionary's 3 blocks give a file of (3 + 1)
// * 16 + 64 = 128 bytes; there is no [memo] section, so no memo file is written.
constexpr const char* kDescription = R"(# two dictionaries and one user dictionary
[card]
name = Test Card
device = DEV-7
[dictionary EJ]
id = 0x11
name = 英和
size = 1000
[dictionary JE]
id = 0x12
file = je.bin
[userdict]
path = /mnt/sdcard/User/mine.usr
id = 0x3004
tag = MINE
blocks = 3
[history]
entry = 0x11 5
entry = 0x3004 9 2
)";

// A fresh folder made by mkdtemp for one test and removed with everything in it when the test
// ends; errors from the removal are ignored.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/vardelin-mkunit-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// A file that cannot be opened gives an empty vector, because the stream buffer then yields
// end-of-file at once.
std::vector<BYTE> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs vardelin-mkunit with `args` (split at blanks); its status, and its output in `out`.
int RunMkunit(const std::string& args, std::string* out = nullptr) {
    // The words are split at whitespace, so any path passed here must hold no blanks (mkdtemp's
    // folders under /tmp have none).
    std::vector<std::string> list;
    std::istringstream words(args);
    for (std::string w; words >> w;)
        list.push_back(w);
    const testsupport::TRun run = testsupport::RunProgram(VARDELIN_MKUNIT, list);
    // Standard output is followed by standard error, so a check can find a message in either
    // stream.
    if (out)
        *out = run.out + run.err;
    return run.status;
}

} // namespace

TEST(UnitDescription, ReadsEverySection) {
    tools::TUnitImage image;
    std::string error;
    ASSERT_TRUE(tools::ParseUnitDescription(kDescription, image, error)) << error;
    EXPECT_EQ(image.cardName, "Test Card");
    EXPECT_EQ(image.deviceID, "DEV-7");
    ASSERT_EQ(image.dictionaries.size(), 2u);
    // A dictionary without a file key is named after its section, with ".dat" added.
    EXPECT_EQ(image.dictionaries[0].file, "EJ.dat");
    EXPECT_EQ(image.dictionaries[0].size, 1000u);
    EXPECT_EQ(image.dictionaries[1].file, "je.bin");
    ASSERT_EQ(image.userDicts.size(), 1u);
    EXPECT_EQ(image.userDicts[0].id, 0x3004);
    ASSERT_TRUE(image.history.has_value());
    ASSERT_EQ(image.history->size(), 2u);
    // The third number of "entry = 0x3004 9 2" is read into line.
    EXPECT_EQ((*image.history)[1].line, 2);
    EXPECT_FALSE(image.memo.has_value());
}

// Each input must fail, and the error must contain the given text. Faults in a single line name
// that line. Faults found only after the whole text is read (a dictionary without an id, a user
// dictionary without a path, a search list that names an unknown section) name no line.
TEST(UnitDescription, RefusesBadInputNamingTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"[card\n", "line 1: unterminated section"},
        {"[nothing]\n", "line 1: unknown section"},
        {"x = 1\n", "line 1: key outside a section"},
        {"[dictionary EJ]\nid = -1\n", "line 2: bad dictionary key"},
        {"[dictionary EJ]\nfile = ../../etc\n", "line 2: bad dictionary key"},
        {"[dictionary EJ]\n", "dictionary EJ without an id"},
        {"[userdict]\ntag = 12345678901234567\n", "line 2: bad userdict key"},
        {"[userdict]\nid = 1\n", "a [userdict] without a path"},
        {"[history]\nentry = 0x11\n", "line 2: expected entry"},
        {"[history]\nentry = 1 2 3 4\n", "line 2: expected entry"},
        {"[dictionary EJ]\nlanguage = KLINGON\n", "line 2: bad dictionary key"},
        {"[dictionary EJ]\nlanguage = KANJI 0x10000\n", "line 2: bad dictionary key"},
        {"[dictionary EJ]\nlanguage = KANJI 5 6\n", "line 2: bad dictionary key"},
        {"[dictionary EJ]\ndata =\n", "line 2: bad dictionary key"},
        {"[dictionary ALL]\nmulti = UserDict\n", "line 2: bad dictionary key"},
        {"[dictionary ALL]\nsearch = EJ,\n", "line 2: bad dictionary key"},
        {"[dictionary ALL]\nsearch = EJ, ,JE\n", "line 2: bad dictionary key"},
        {"[dictionary ALL]\nid = 1\nsearch = ALL, EJ\n", "ALL searches an unknown section EJ"},
    };
    // A fresh image and error string are used for each case, so nothing carries over from an
    // earlier case.
    for (const auto& c : cases) {
        tools::TUnitImage image;
        std::string error;
        EXPECT_FALSE(tools::ParseUnitDescription(c.text, image, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(UnitImage, LaysOutEveryFileTheEngineReads) {
    TempDir dir;
    tools::TUnitImage image;
    std::string error;
    ASSERT_TRUE(tools::ParseUnitDescription(kDescription, image, error));
    ASSERT_TRUE(tools::BuildUnitImage(image, dir.path.string(), error)) << error;
    const fs::path root = dir.path;
    // The configuration and the fixed engine files below are laid out even though the description
    // names none of them.
    EXPECT_TRUE(fs::exists(root / "e-dict/edData/MI/ProjUnit.bin"));
    for (const char* f :
         {"HypnPick.bin", "S3StdFnt.bin", "MI/mfont.mbf", "MultiIdx.bin", "CPRT.bin"})
        EXPECT_TRUE(fs::exists(root / "e-dict/Data" / f)) << f;
    EXPECT_EQ(fs::file_size(root / "e-dict/Data/EJ.dat"), 1000u);
    // je.bin has no size key, so it takes the 4096-byte default.
    EXPECT_EQ(fs::file_size(root / "e-dict/Data/je.bin"), 4096u);
    // blocks = 3 gives (3 + 1) * 16 + 64 = 128 bytes.
    EXPECT_EQ(fs::file_size(root / "mnt/sdcard/User/mine.usr"), (3u + 1u) * 16u + 64u);
    // The device ID is written as UTF-16 little-endian with no terminator: the five characters of
    // "DEV-7" take 10 bytes.
    EXPECT_EQ(ReadAll(root / "mnt/sdcard/Download/DeviceID"),
              (std::vector<BYTE>{'D', 0, 'E', 0, 'V', 0, '-', 0, '7', 0}));

    // The history names the user dictionary its second entry belongs to.
    kthm::THistFile hist;
    const auto bytes = ReadAll(root / "data/data/com.malvorin.dict/QM27Hist.bin");
    // The history file must parse with the history signature, with a result of 1.
    ASSERT_EQ(kthm::ParseHistFile(bytes.data(), bytes.size(), kthm::kHistSignature, hist), 1);
    ASSERT_EQ(hist.userDicts.size(), 1u);
    EXPECT_STREQ(hist.userDicts[0].m_szPath, "/mnt/sdcard/User/mine.usr");
    EXPECT_EQ(hist.userDicts[0].m_wDictID, 0x3004);
    ASSERT_EQ(hist.entries.size(), 2u);
    // The second entry, "0x3004 9 2", has entry number 9.
    EXPECT_EQ(hist.entries[1].EntryNo(), 9u);
    // The description has no [memo] section, so no memo file is made.
    EXPECT_FALSE(fs::exists(root / "data/data/com.malvorin.dict/QM27Memo.bin"));

    // The configuration text lists both dictionaries with a search list of their own.
    const std::string ini = tools::UnitConfigDescription(image);
    // The dictionaries are listed in the order of their sections in the description.
    EXPECT_NE(ini.find("[DICTLIST]\nEJ = On\nJE = On\n"), std::string::npos);
    EXPECT_NE(ini.find("SearchDictList0101 = JE"), std::string::npos);

    // "/../x.usr" climbs above the image root, so the build must refuse it even though an image
    // was already built into this folder.
    const tools::TMkUserDict outside{"/../x.usr"};
    image.userDicts = {outside};
    EXPECT_FALSE(tools::BuildUnitImage(image, dir.path.string(), error));
    EXPECT_NE(error.find("leaves the image"), std::string::npos);
}

TEST(UnitImage, BuiltDataFilesAndSearchLanguages) {
    TempDir dir;
    // The zero byte checks that the data file is copied as raw bytes.
    const std::vector<BYTE> built = {'b', 'u', 'i', 'l', 't', 0, 1, 2};
    fs::create_directories(dir.path / "in");
    std::ofstream(dir.path / "in/je.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(built.data()),
               static_cast<std::streamsize>(built.size()));
    tools::TUnitImage image;
    std::string error;
    ASSERT_TRUE(tools::ParseUnitDescription("[dictionary JE]\nid = 0x12\nfile = JE.dat\n"
                                            "data = je.dat\nlanguage = JAPANESE\n"
                                            "language = KANJI 0x1F\n",
                                            image, error))
        << error;
    const std::string ini = tools::UnitConfigDescription(image);
    // Each language line adds one numbered search language. KANJI 0x1F is written as the decimal
    // SearchNo02 = 31, and JAPANESE, which has no number, gets no SearchNo line.
    EXPECT_NE(ini.find("SearchLangCount = 2\nSearchLangType01 = JAPANESE\nSearchDictListCount01 = "
                       "1\nSearchDictList0101 = JE\nSearchLangType02 = KANJI\nSearchNo02 = 31\n"
                       "SearchDictListCount02 = 1\nSearchDictList0201 = JE\n"),
              std::string::npos)
        << ini;
    // A relative data path is taken from the description's folder.
    image.baseDir = (dir.path / "in").string();
    ASSERT_TRUE(tools::BuildUnitImage(image, (dir.path / "img").string(), error)) << error;
    EXPECT_EQ(ReadAll(dir.path / "img/e-dict/Data/JE.dat"), built);
    // The build goes over the image just made, and its error must name the missing file.
    image.dictionaries[0].data = "missing.dat";
    EXPECT_FALSE(tools::BuildUnitImage(image, (dir.path / "img").string(), error));
    EXPECT_NE(error.find("missing.dat"), std::string::npos) << error;
}

TEST(UnitImage, AMultiCardsDictionarySearchesItsSectionsAndHasNoDataFile) {
    TempDir dir;
    tools::TUnitImage image;
    std::string error;
    ASSERT_TRUE(tools::ParseUnitDescription("[dictionary ALL]\nid = 0xF001\nmulti = MultiCards\n"
                                            "search = EJ, JE\n[dictionary EJ]\nid = 0x11\n"
                                            "[dictionary JE]\nid = 0x12\n",
                                            image, error))
        << error;
    const std::string ini = tools::UnitConfigDescription(image);
    // 0xF001 is written as the decimal 61441. With no language key the dictionary searches
    // ENGLISH, and its search key "EJ, JE" becomes a single list entry.
    EXPECT_NE(ini.find("[ALL]\nDictID = 61441\nDictName = ALL\nIsMulti = MultiCards\n"
                       "SearchType = NormalSearch\nDictSelectList = 1\nSearchLangCount = 1\n"
                       "SearchLangType01 = ENGLISH\nSearchDictListCount01 = 1\n"
                       "SearchDictList0101 = EJ, JE\n"),
              std::string::npos)
        << ini;
    // A section that names no multi key is written as SingleDict, with the default file name.
    EXPECT_NE(ini.find("[EJ]\nDictID = 17\nDictName = EJ\nIsMulti = SingleDict\n"
                       "SearchType = NormalSearch\nFileName = EJ.dat\n"),
              std::string::npos)
        << ini;
    ASSERT_TRUE(tools::BuildUnitImage(image, (dir.path / "img").string(), error)) << error;
    EXPECT_TRUE(fs::exists(dir.path / "img/e-dict/Data/EJ.dat"));
    // The MultiCards dictionary only searches other sections, so no data file is laid out for it.
    EXPECT_FALSE(fs::exists(dir.path / "img/e-dict/Data/ALL.dat"));
}

TEST(UnitImage, IconLabelIsWrittenQuotedAndRefusedWhereTheReaderWouldMisreadIt) {
    tools::TUnitImage image;
    std::string error;
    ASSERT_TRUE(tools::ParseUnitDescription(
        "[dictionary EJ]\nid = 0x11\nicon = 英和\n[dictionary JE]\nid = 0x12\n", image, error))
        << error;
    const std::string ini = tools::UnitConfigDescription(image);
    // The label is written inside double quotes.
    EXPECT_NE(ini.find("DictIcon = \"英和\"\n"), std::string::npos) << ini;
    // The search starts at "[JE]": JE has no icon key, so no DictIcon line follows it.
    EXPECT_EQ(ini.find("DictIcon", ini.find("[JE]")), std::string::npos) << "no label, no key";
    // A label the configuration reader would read as a number, cut at a quote or a comment,
    // or cut to the icon table's 15 characters is refused with its key named.
    for (const char* label : {"12", "0x1F", "0x", "a\"b", "a // b", "1234567890123456"}) {
        EXPECT_FALSE(tools::ParseUnitDescription(
            std::string("[dictionary EJ]\nid = 0x11\nicon = ") + label + "\n", image, error))
            << label;
        EXPECT_NE(error.find("icon"), std::string::npos) << label << ": " << error;
    }
    // The limit counts characters, not bytes: six kana and kanji plus nine letters make 15,
    // although their UTF-8 form is much longer.
    EXPECT_TRUE(tools::ParseUnitDescription(
        "[dictionary EJ]\nid = 0x11\nicon = ユーザー辞書ABCDEFGHI\n", image, error))
        << "15 characters: " << error;
}

TEST(UnitImage, SearchTypeMultiIndexAndFullTextKeys) {
    tools::TUnitImage image;
    std::string error;
    ASSERT_TRUE(tools::ParseUnitDescription(
        "[dictionary EX]\nid = 0xFFF2\nmulti = MultiCards\nsearch = EJ\n"
        "type = ExampleSearch\nmulti-index = 1\nlanguage = ENGLISH 16\n"
        "language = JAPANESE\n[dictionary EJ]\nid = 0x11\nfull-text = 1\n",
        image, error))
        << error;
    const std::string ini = tools::UnitConfigDescription(image);
    EXPECT_NE(ini.find("IsMulti = MultiCards\nSearchType = ExampleSearch\n"), std::string::npos)
        << ini;
    // Every search language of the dictionary reads the multi-index file.
    EXPECT_NE(ini.find("SearchNo01 = 16\nUseMultiSearch01 = 1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SearchLangType02 = JAPANESE\nUseMultiSearch02 = 1\n"), std::string::npos)
        << ini;
    EXPECT_NE(ini.find("DictFullText = 1\n"), std::string::npos) << ini;
    // A search type the configuration does not know is refused with its key named.
    EXPECT_FALSE(
        tools::ParseUnitDescription("[dictionary A]\nid = 1\ntype = FullSearch\n", image, error));
    EXPECT_NE(error.find("type"), std::string::npos) << error;
}

TEST(UnitImage, CommandLine) {
    TempDir dir;
    std::string out;
    // Help ends the run with status 0, and its usage names the DESCRIPTION argument.
    EXPECT_EQ(RunMkunit("--help", &out), 0);
    EXPECT_NE(out.find("DESCRIPTION"), std::string::npos);
    // With no arguments at all, the required-argument check gives usage status 2.
    EXPECT_EQ(RunMkunit("", &out), 2);
    EXPECT_NE(out.find("DESCRIPTION"), std::string::npos);
    EXPECT_EQ(
        RunMkunit((dir.path / "missing.txt").string() + " " + (dir.path / "img").string(), &out),
        1);
    // The error text follows the file's path, as FileError prints it.
    EXPECT_NE(out.find("missing.txt: No such file or directory"), std::string::npos) << out;

    std::ofstream(dir.path / "bad.txt") << "[card\n";
    EXPECT_EQ(RunMkunit((dir.path / "bad.txt").string() + " " + (dir.path / "img").string(), &out),
              1);
    // A description that does not parse gives status 1, with its line named.
    EXPECT_NE(out.find("line 1"), std::string::npos);

    std::ofstream(dir.path / "unit.txt") << kDescription;
    EXPECT_EQ(RunMkunit((dir.path / "unit.txt").string() + " " + (dir.path / "img").string(), &out),
              0)
        << out;
    // The user dictionary section leads to a QM27User.bin under the app's data folder.
    EXPECT_TRUE(fs::exists(dir.path / "img/data/data/com.malvorin.dict/QM27User.bin"));
}

// Names from the description stay beneath the output folder, and a build that fails on
// any of them (or later) leaves no partial image: nothing is written at all.
TEST(UnitImage, NamesLeavingTheImageAndFailedBuildsWriteNothing) {
    // The description sits three folders deep, so a name climbing three levels would land inside
    // the temporary folder, where the listing below would catch it.
    TempDir dir;
    const fs::path deep = dir.path / "a/b/c";
    fs::create_directories(deep);
    const std::string outdir = (deep / "img").string();
    const std::string absolute = (dir.path / "abs.dat").string();
    // The first five names are refused while the description is read or checked: a section name
    // with "..", an absolute file, a file that climbs out through "sub/..", a file given as
    // "./x.dat", and a user dictionary path that climbs above the root. The last case gets past
    // those checks and fails only while laying out.
    const std::string cases[] = {
        "[dictionary ../../../escape1]\nid = 1\n",
        "[dictionary D]\nid = 1\nfile = " + absolute + "\n",
        "[dictionary D]\nid = 1\nfile = sub/../../x.dat\n",
        "[dictionary D]\nid = 1\nfile = ./x.dat\n",
        "[userdict]\npath = /mnt/../../../u.usr\n",
        // Valid names, but a built file that is missing: fails after other files were laid out.
        "[dictionary A]\nid = 1\nsize = 4096\n[dictionary B]\nid = 2\ndata = missing.dat\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        // Opening the stream again truncates unit.txt, so each case sees only its own text.
        std::ofstream(deep / "unit.txt") << text;
        std::string out;
        EXPECT_EQ(RunMkunit((deep / "unit.txt").string() + " " + outdir, &out), 1) << out;
        // rfind at position 0 checks that the output starts with the program-name prefix.
        EXPECT_EQ(out.rfind("vardelin-mkunit: ", 0), 0u) << out;
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(dir.path))
            left.push_back(e.path().lexically_relative(dir.path).string());
        std::sort(left.begin(), left.end());
        // Only the input tree is left: the image folder was never created, and no staging folder
        // remains.
        EXPECT_EQ(left, (std::vector<std::string>{"a", "a/b", "a/b/c", "a/b/c/unit.txt"}));
    }
    // An image already there is kept as it was when a rebuild fails, and updated in place
    // (other files kept) when it succeeds.
    std::ofstream(deep / "unit.txt") << kDescription;
    ASSERT_EQ(RunMkunit((deep / "unit.txt").string() + " " + outdir), 0);
    // A file that is not part of any image, used to check that a rebuild keeps it.
    std::ofstream(deep / "img/mine.txt") << "mine";
    const auto config = ReadAll(deep / "img/e-dict/edData/MI/ProjUnit.bin");
    // The last case fails only after A.dat was laid out.
    std::ofstream(deep / "bad.txt") << cases[5];
    EXPECT_EQ(RunMkunit((deep / "bad.txt").string() + " " + outdir), 1);
    // The old configuration is unchanged, and the failed build's A.dat never reached the image.
    EXPECT_EQ(ReadAll(deep / "img/e-dict/edData/MI/ProjUnit.bin"), config);
    EXPECT_FALSE(fs::exists(deep / "img/e-dict/Data/A.dat"));
    std::ofstream(deep / "good.txt") << "[dictionary A]\nid = 1\nsize = 64\n";
    EXPECT_EQ(RunMkunit((deep / "good.txt").string() + " " + outdir), 0);
    // The successful rebuild replaces A.dat with the 64-byte size and keeps mine.txt.
    EXPECT_EQ(fs::file_size(deep / "img/e-dict/Data/A.dat"), 64u);
    EXPECT_TRUE(fs::exists(deep / "img/mine.txt"));
    // deep holds only unit.txt, bad.txt, good.txt and img.
    EXPECT_EQ(std::distance(fs::directory_iterator(deep), fs::directory_iterator()), 4)
        << "no folder of a build left beside the image";

    // An image whose outline-font folder is a link to a folder elsewhere (and whose other
    // files were removed): the build fails before it moves anything, so the image stays
    // as it was, and the link's target is not touched.
    const fs::path elsewhere = dir.path / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "keep.txt") << "keep";
    fs::remove_all(deep / "img/e-dict");
    fs::remove_all(deep / "img/mnt");
    fs::create_directories(deep / "img/e-dict/Data");
    // The folder that holds the outline font is replaced by a link to a folder outside the image.
    fs::create_directory_symlink(elsewhere, deep / "img/e-dict/Data/MI");
    auto listing = [](const fs::path& root) {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(root))
            names.push_back(e.path().lexically_relative(root).string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing(deep / "img");
    std::string out;
    EXPECT_EQ(RunMkunit((deep / "good.txt").string() + " " + outdir, &out), 1);
    // The error names the linked folder.
    EXPECT_NE(out.find("e-dict/Data/MI"), std::string::npos) << out;
    EXPECT_EQ(listing(deep / "img"), before);
    EXPECT_EQ(listing(elsewhere), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(std::distance(fs::directory_iterator(deep), fs::directory_iterator()), 4)
        << "no folder of a build left beside the image";
}

namespace {

/// Every name below `root` with what it is: "dir", "link:" and its target, or "file:", its
/// size and a hash of its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // A sorted map, so two snapshots of the same tree compare equal with operator==.
    std::map<std::string, std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().lexically_relative(root).string();
        // The link test comes first because is_directory follows links. The iterator does not
        // descend into linked folders, so their contents are not listed.
        if (e.is_symlink())
            names[name] = "link:" + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            names[name] = "dir";
        else {
            const auto bytes = ReadAll(e.path());
            // Each file is recorded by its size and a hash of its bytes, so any change of content
            // shows up as a different value.
            names[name] = "file:" + std::to_string(bytes.size()) + ":" +
                          std::to_string(std::hash<std::string>()({bytes.begin(), bytes.end()}));
        }
    }
    return names;
}

} // namespace

// gcc names its sanitizers in __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang in __has_feature.
#if defined(__has_feature)
#define VARDELIN_CLANG_SANITIZED (__has_feature(address_sanitizer) || __has_feature(thread_sanitizer))
#else
// Compilers without __has_feature are checked only through the __SANITIZE_ macros above.
#define VARDELIN_CLANG_SANITIZED 0
#endif

TEST(UnitImage, AMoveThatFailsHalfWayIsUndone) {
    // A rebuild over an image already there, run with every limit on open descriptors from
    // too few to start up to enough (a limit that binds root as well): it fails at each
    // point in turn, in the lay-out beside the image, in the checks and half-way through
    // the move (after folders of the new image were made and files moved in). Every
    // failed build leaves the folder that holds the image exactly as it was.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || VARDELIN_CLANG_SANITIZED
    GTEST_SKIP() << "the sanitizer runtimes need descriptors of their own (their checks and "
                    "the leak check at exit fail without them)";
#endif
    TempDir dir;
    const fs::path out = dir.path / "out";
    const std::string img = (out / "img").string();
    std::ofstream(dir.path / "old.txt") << "[dictionary A]\nid = 1\nsize = 64\n";
    std::ofstream(dir.path / "new.txt") << kDescription;
    // The old image holds a single dictionary, A, and no user dictionary.
    ASSERT_EQ(RunMkunit((dir.path / "old.txt").string() + " " + img), 0);
    std::ofstream(out / "img/mine.txt") << "mine";
    const auto before = Snapshot(out);
    // The old image has no mnt/sdcard/User. An error that names it can only come from the move,
    // after the move made that folder.
    ASSERT_EQ(before.count("img/mnt/sdcard/User"), 0u);
    // The limit counts up from 4, and the first limit at which the build succeeds ends the loop;
    // 256 is the highest limit tried.
    int inMove = 0, limit = 4;
    for (; limit <= 256; ++limit) {
        SCOPED_TRACE(limit);
        // The shell sets the descriptor limit from $0 and then replaces itself with
        // vardelin-mkunit ("$@"), so the limit applies to the program itself.
        const testsupport::TRun run = testsupport::RunProgram(
            "/bin/sh", {"-c", "ulimit -n $0 && exec \"$@\"", std::to_string(limit), VARDELIN_MKUNIT,
                        (dir.path / "new.txt").string(), img});
        if (run.status == 0)
            break;
        // Every failure, at whatever point it happens, must leave the whole out folder byte for
        // byte as it was before.
        EXPECT_EQ(Snapshot(out), before) << run.err;
        // A folder the old image lacks is entered only by the move, after it made it.
        if (run.err.find("cannot put " + img + "/mnt/sdcard/User in place") != std::string::npos)
            ++inMove;
    }
    EXPECT_GT(inMove, 0) << "no limit made the move fail half-way";
    // A limit past 256 means the loop ended with no successful build.
    ASSERT_LE(limit, 256) << "no limit let the build succeed";
    const auto after = Snapshot(out);
    EXPECT_EQ(after.at("img/mine.txt"), before.at("img/mine.txt"));
    // A.dat is a name the new image lacks, so an in-place update keeps it.
    EXPECT_EQ(after.count("img/e-dict/Data/A.dat"), 1u) << "kept: a name the new image lacks";
    // EJ.dat comes from the new description, at 1000 bytes.
    EXPECT_EQ(after.at("img/e-dict/Data/EJ.dat").rfind("file:1000:", 0), 0u);
    EXPECT_EQ(after.count("img/mnt/sdcard/User/mine.usr"), 1u);
    // out holds only img: no staging or backup folder is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1)
        << "no folder of a build left beside the image";
}
