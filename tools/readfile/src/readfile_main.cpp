// vardelin-readfile: connects the engine to a unit (the unit emulator or a
// real one) and reads one unit file through it: the engine's unit-file object,
// the transport library beside the program and the unit socket. It writes the
// file's bytes to standard output (or --output), or with --profile prints the
// sections and keys that the engine's configuration reader finds in the file.
// An --output file is written under a temporary name beside it and renamed
// over it only when the whole file was read, so a read that fails (a missing
// file, a unit lost mid-read) leaves no partial copy and keeps what was there.
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSoftException.h"
#include "KTCommon/KTUsbFile.h"
#include "KTCommon/Profile.h"
#include "KTCommon/ProfileScramble.h"
#include "KTCommon/TextCodec.h"
#include "cli/Cli.h"
#include "cli/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kName = "vardelin-readfile";
/// The product code of the units this system serves.
constexpr const char* kDefaultProduct = "QM27";

std::string Utf8(const std::u16string& text) {
    const int size = UnicodeToUtf8(text.c_str(), nullptr, -1);
    std::string out(static_cast<std::size_t>(size) + 1, '\0');
    UnicodeToUtf8(text.c_str(), out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(size));
    return out;
}

std::u16string Utf16(const std::string& text) {
    std::vector<WCHAR> units(text.size() + 1);
    Utf8ToUnicode(text.c_str(), units.data(), static_cast<int>(text.size()));
    return units.data();
}

/// Copies the unit file to `out`; false after saying why.
bool CopyFile(CKTUsbFile* usb, const std::string& path, std::FILE* out) {
    const int handle = usb->ed_rb_open(path.c_str());
    if (handle < 0) {
        std::fprintf(stderr, "%s: %s: the unit cannot open it (missing, or not a file)\n", kName,
                     path.c_str());
        return false;
    }
    // The size is asked first: the engine counts a read that finds nothing as a lost unit.
    const int size = usb->ed_seek(handle, 0, 2);
    bool ok = size >= 0 && usb->ed_seek(handle, 0, 0) == 0;
    if (!ok)
        std::fprintf(stderr, "%s: %s: the unit cannot tell its size\n", kName, path.c_str());
    std::vector<char> buffer(65536);
    for (int left = ok ? size : 0; left > 0;) {
        const int got =
            usb->ed_read(handle, buffer.data(), static_cast<DWORD>(std::min<int>(left, 65536)));
        if (got <= 0) {
            std::fprintf(stderr, "%s: %s: the file ended early\n", kName, path.c_str());
            ok = false;
            break;
        }
        left -= got;
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), out) !=
            static_cast<std::size_t>(got)) {
            std::fprintf(stderr, "%s: cannot write the output: %s\n", kName, std::strerror(errno));
            ok = false;
            break;
        }
    }
    usb->ed_close(handle);
    return ok;
}

/// Prints what the engine's configuration reader finds in the unit file; false when nothing.
bool PrintProfile(CKTProject* project, const std::string& path, std::FILE* out) {
    CKTUsbFile* usb = project->GetUsbFileApp();
    if (const int handle = usb->ed_rb_open(path.c_str()); handle < 0) {
        std::fprintf(stderr, "%s: %s: the unit has no such file (missing, or not a file)\n", kName,
                     path.c_str());
        return false;
    } else {
        usb->ed_close(handle);
    }
    CKTPrivateProfile profile(project);
    const std::u16string name = Utf16(path);
    if (profile.SetCurrentFile(name.c_str(), 1) != 0 || profile.GetGroups().empty()) {
        std::fprintf(stderr, "%s: %s: the engine finds no section in it%s\n", kName, path.c_str(),
                     name.find(ktprofile::kScrambledProfilePath) != std::u16string::npos
                         ? ""
                         : " (only files named \"...edData/MI/ProjUnit.bin\" are unscrambled)");
        return false;
    }
    for (const CKeyValueGroup& group : profile.GetGroups()) {
        std::fprintf(out, "[%s]\n", Utf8(group.GetName()).c_str());
        for (const auto& pair : group.GetPairs())
            std::fprintf(out, "%s = %s\n", Utf8(pair.key).c_str(), Utf8(pair.value).c_str());
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app(
        "Reads one file of a unit through the engine (its unit-file object, the transport library "
        "beside this program and the unit socket) and writes it to standard output.",
        kName);
    tools::cli::AddVersion(app);
    std::string path, output, socketDir, product = kDefaultProduct;
    bool asProfile = false;
    app.Option("path", path, "Unit path of the file, e.g. /e-dict/hello.txt").TypeName("UNITPATH");
    app.Option("-o,--output", output, "Write the file here instead of standard output")
        .TypeName("FILE");
    app.Flag(
        "--profile", asProfile,
        "Print the sections and keys the engine's configuration reader finds in the file instead");
    app.Option("--socket-dir", socketDir,
               "Folder of the unit socket (default $VARDELIN_UNIT_DIR, else "
               "$XDG_RUNTIME_DIR/vardelin, else "
               "/tmp/vardelin-<uid>)")
        .TypeName("DIR");
    app.Option("--product", product,
               "Product code the unit's version text must start with (default QM27)");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    if (path.empty())
        return tools::cli::UsageError(app, "UNITPATH is required: the unit file to read");
    if (!socketDir.empty())
        setenv("VARDELIN_UNIT_DIR", socketDir.c_str(), 1);

    if (std::string why; !output.empty() && !tools::files::CheckOutputFile(output, why))
        return tools::files::FileError(kName, output, why);
    // The file is gathered in memory and written out only after a whole read: an --output
    // file is then replaced through the shared output writer, and a failed read leaves it
    // as it was.
    char* gathered = nullptr;
    std::size_t gatheredSize = 0;
    std::FILE* out = open_memstream(&gathered, &gatheredSize);
    if (out == nullptr) {
        std::fprintf(stderr, "%s: %s\n", kName, std::strerror(errno));
        return 1;
    }
    CKTProject* project = CKTProject::GetDefaultObject();
    project->EnableAutoTest(); // one short read: no keep-alive thread
    bool ok = false;
    if (project->ConnectUSB(product.c_str(), 1) != 1) {
        // A unit that answers to the default product code is there, just not of this product.
        if (product != kDefaultProduct && project->ConnectUSB(kDefaultProduct, 1) == 1) {
            project->DisconnectUSB();
            std::fprintf(stderr,
                         "%s: the unit's product differs: it is a %s unit, not %s (--product)\n",
                         kName, kDefaultProduct, product.c_str());
        } else {
            std::fprintf(
                stderr,
                "%s: no unit answers (is vardelin-unit serving, with the same socket folder?)\n",
                kName);
        }
    } else {
        try {
            ok = asProfile ? PrintProfile(project, path, out)
                           : CopyFile(project->GetUsbFileApp(), path, out);
        } catch (const CKTSoftException& e) {
            std::fprintf(stderr,
                         "%s: %s: the unit was lost while reading (soft exception 0x%08X)\n", kName,
                         path.c_str(), static_cast<unsigned>(e.GetCode()));
        }
        project->DisconnectUSB();
    }
    if (std::fclose(out) != 0 && ok) {
        std::fprintf(stderr, "%s: %s\n", kName, std::strerror(errno));
        ok = false;
    }
    if (ok) {
        ok = output.empty() ? std::fwrite(gathered, 1, gatheredSize, stdout) == gatheredSize
                            : tools::files::WriteOutputOrSay(kName, output, gathered, gatheredSize);
    }
    std::free(gathered);
    if (std::fflush(stdout) != 0 && ok) {
        std::fprintf(stderr, "%s: standard output: %s\n", kName, std::strerror(errno));
        ok = false;
    }
    return ok ? 0 : 1;
}
