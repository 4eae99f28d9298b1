// The installer's wizard on the terminal. Each page prints its texts and
// reads one answer line; at the end of input the wizard is cancelled. With
// --yes every page goes on by itself.
#include "setup/Wizard.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <istream>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

const char* const kMsgNoArchive = "ﾃﾞｰﾀﾌｧｲﾙが見つかりません。ｾｯﾄｱｯﾌﾟを開始出来ません。";
const char* const kMsgCancel =
    "     ｾｯﾄｱｯﾌﾟは完了していません。\n\nインストールを中止してもよろしいですか?";
const char* const kCancelCaption = "ｾｯﾄｱｯﾌﾟの中止";

// Text stands for any line that is none of the one-letter answers; only the destination page makes
// use of it.
enum class Answer { Next, Back, Cancel, Text };

// Holds references only, so the options and the three streams must outlive it; RunWizard builds it
// on its own stack for a single Run.
class CConsoleWizard {
public:
    CConsoleWizard(const TWizardOptions& o, std::istream& in, std::ostream& out, std::ostream& err)
        : m_opt(o), m_in(in), m_out(out), m_err(err) {}

    int Run();

private:
    void Box(const std::string& caption, const std::string& text) {
        m_out << "[" << caption << "] " << text << "\n";
        m_out.flush();
    }
    // Reads one answer; `line` gets the text typed.
    Answer Ask(const std::string& prompt, std::string& line) {
        // Returns before any prompt is printed, so an unattended run writes the page texts but no
        // prompts and reads nothing.
        if (m_opt.unattended)
            return Answer::Next;
        m_out << prompt << " ";
        m_out.flush();
        if (!std::getline(m_in, line))
            return Answer::Cancel;
        // A bare Enter counts as yes, so the default answer on every page is to go on.
        if (line.empty() || line == "y" || line == "Y")
            return Answer::Next;
        if (line == "b" || line == "B")
            return Answer::Back;
        // n means cancel here, so refusing the agreement or the notice leads to the cancel box
        // rather than back a page.
        if (line == "c" || line == "C" || line == "n" || line == "N")
            return Answer::Cancel;
        return Answer::Text;
    }
    // The cancel box: Yes ends the wizard.
    bool ConfirmCancel() {
        Box(kCancelCaption, kMsgCancel);
        m_out << "[y] はい  [n] いいえ ";
        m_out.flush();
        std::string line;
        // When the input has ended this read fails as well, so a failed read in Ask ends in
        // cancellation instead of showing the page again and again.
        if (!std::getline(m_in, line))
            return true;
        return line == "y" || line == "Y";
    }
    int Install(const std::string& destination, const std::string& created);

    const TWizardOptions& m_opt;
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
};

// Why a destination PrepareDestination refused cannot be one, and what the user can do, in
// the wizard's words: the nearest existing level is looked at as it would be.
std::string DestinationProblem(const std::string& typed) {
    const char* const kOther = "別のフォルダーを指定してください。";
    // Leading blanks are skipped because the typed line becomes the destination exactly as it was
    // entered.
    const std::size_t start = typed.find_first_not_of(" \t");
    if (start == std::string::npos || typed[start] != '/')
        return "フォルダーは「/」で始まるパスで指定してください。";
    std::string level = typed.substr(start);
    struct stat st {};
    bool exists = true;
    int error = 0;
    // Walks up one level at a time while the path is missing, e.g. /home/u/a/b with only /home/u
    // present tries /home/u/a/b and /home/u/a, then stops at /home/u with exists false; any error
    // other than ENOENT stops the walk and is reported as it is.
    while (stat(level.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = errno;
            break;
        }
        exists = false;
        const std::size_t slash = level.rfind('/');
        level = slash == 0 ? "/" : level.substr(0, slash);
    }
    if (error == 0 && !S_ISDIR(st.st_mode))
        error = ENOTDIR;
    // The nearest existing level must be writable and searchable for new folders or files to be
    // made in it.
    if (error == 0 && access(level.c_str(), W_OK | X_OK) != 0)
        error = errno;
    switch (error) {
    case 0:
        break;
    case ENOTDIR:
        return std::string("パスの途中にフォルダーではないファイルがあります。") + kOther;
    case EACCES:
    case EPERM:
    case EROFS:
        return "このフォルダーには書き込めません。書き込めるフォルダー(ホームフォルダーの中など)を"
               "指定してください。";
    default:
        return std::string("このフォルダーは使えません。") + kOther;
    }
    // A folder that holds files of the user's (say, one an uninstall left) is never taken over.
    return exists ? "このフォルダーには他のファイルがあり、以前のインストールもありません。"
                    "空のフォルダーか、まだないフォルダー(インストール時に作られます)を指定して"
                    "ください。"
                  : std::string("このフォルダーにはインストールできません。") + kOther;
}

// Yields 0 for a path stat cannot read, and RequiredSpaceText is then given 0.
std::uint64_t FileLength(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

int CConsoleWizard::Install(const std::string& destination, const std::string& created) {
    m_out << "\n== インストール ==\n";
    // The bar is drawn on the error stream after a carriage return, so each drawing overwrites the
    // last one on the same terminal line.
    CTextProgressCtrl bar(40, [this](const std::string& drawn) {
        m_err << "\r" << drawn;
        m_err.flush();
    });
    TInstallEvents events;
    events.log = [this](const std::string& text) {
        m_out << text;
        m_out.flush();
    };
    events.progress = [&bar](int pos) { bar.SetPos(pos); };
    // Unattended runs get the warning as one line on standard error, prefixed with the archive
    // path; otherwise it is shown as a box.
    events.warn = [this](const std::string& text) {
        if (m_opt.unattended) {
            m_err << "\nvardelin-setup: " << m_opt.archive << ": " << text << "\n";
            return;
        }
        m_out << "\n";
        Box(kCaption, text);
    };
    std::vector<std::string> installed;
    const int rc = RunInstallation(m_opt.archive, destination, m_opt.paths, events, &installed);
    m_err << "\n";
    m_out << "\n";
    if (rc != 0) {
        // created holds what PrepareDestination reported making, so only those folders are taken
        // away, never a folder the user already had.
        RemoveCreatedFolders(destination, created); // the extraction left nothing in them
        return kExitFailed;
    }
    m_out << "インストール完了\n";
    Box(kCaption, kMsgDone);
    // Silently none when it fails.
    WriteUninstallRecord(m_opt.paths, destination, m_opt.publisher, installed, created);
    return kExitInstalled;
}

int CConsoleWizard::Run() {
    {
        // O_NONBLOCK: a fifo named like the archive must not hold the wizard.
        const int fd = open(m_opt.archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat st {};
        // Three outcomes: nullptr for a failed system call, whose errno becomes the reason (read
        // before close can change it); an empty string for a regular file, which lets the wizard
        // start; and a text of its own for anything else.
        const char* why = fd < 0                ? nullptr
                          : fstat(fd, &st) != 0 ? nullptr
                          : S_ISREG(st.st_mode) ? ""
                          : S_ISDIR(st.st_mode) ? "is a folder, not a file"
                                                : "is not a regular file";
        const std::string reason = why ? why : std::strerror(errno);
        if (fd >= 0)
            close(fd);
        if (!why || *why) {
            // Before the first page: a command-line error, one line on standard error.
            m_err << "vardelin-setup: " << m_opt.archive << ": " << reason << " (" << kMsgNoArchive
                  << ")\n";
            return kExitFailed;
        }
    }
    // --dest, when given, replaces the default from the user's install paths; it is checked only
    // after Next on the destination page.
    std::string destination =
        m_opt.destination.empty() ? m_opt.paths.defaultDestination : m_opt.destination;
    // Pages: 0 welcome, 1 agreement text, 2 notice text, 3 destination; page never leaves the
    // range 0 to 3.
    int page = 0;
    std::string line;
    for (;;) {
        Answer a = Answer::Next;
        switch (page) {
        case 0:
            m_out << "\n== VARDELIN セットアップ ==\n"
                  << "VARDELIN (HV-R20514) をこのコンピュータにインストールします。\n";
            a = Ask("[Enter] 次へ(&N)>  [c] キャンセル", line);
            break;
        case 1:
        case 2:
            m_out << "\n== " << (page == 1 ? "ソフトウェア使用許諾契約" : "辞書データについて")
                  << " ==\n"
                  << (page == 1 ? kAgreementText : kNoticeText);
            a = Ask("[y] はい(&Y)  [n] いいえ(&N)  [b] <戻る(&B)", line);
            break;
        case 3:
            m_out << "\n== インストール先 ==\n"
                  << destination << "\n"
                  << RequiredSpaceText(FileLength(m_opt.archive)) << "\n"
                  << FreeSpaceText(destination) << "\n";
            a = Ask("[Enter] 次へ>(&N)  [/パス] 変更  [b] <戻る(&B)  [c] キャンセル", line);
            break;
        }
        if (a == Answer::Cancel) {
            // A No in the cancel box leaves page unchanged, so the same page is drawn again.
            if (m_opt.unattended || ConfirmCancel())
                return kExitCancelled;
            continue;
        }
        if (a == Answer::Back) {
            if (page > 0)
                --page;
            continue;
        }
        // Text typed on pages 0 to 2 is ignored and the page is shown again; on page 3 it is taken
        // as it stands and only checked once Next is answered.
        if (a == Answer::Text) {
            // Only the destination page takes text: a new folder, shown again with its free space.
            if (page == 3)
                destination = line;
            continue;
        }
        // Next on page 3 falls through to preparing the destination instead.
        if (page < 3) {
            ++page;
            continue;
        }
        std::string folder, created;
        // folder receives the prepared folder that Install writes into, and created the folders
        // made for it, which a failed installation removes again.
        if (!PrepareDestination(destination, folder, &created, &m_opt.paths)) {
            const std::string why = DestinationProblem(destination);
            // Unattended runs must stop here: Ask always answers Next, so going on would retry the
            // same destination forever.
            if (m_opt.unattended) {
                m_err << "vardelin-setup: " << destination << ": " << kMsgInvalidPath << " " << why
                      << "\n";
                return kExitFailed;
            }
            // Interactively the reason is shown and the destination page comes back for another
            // path.
            Box(kCaption, std::string(kMsgInvalidPath) + "\n" + why);
            continue;
        }
        return Install(folder, created);
    }
}

} // namespace

int RunWizard(const TWizardOptions& options, std::istream& in, std::ostream& out,
              std::ostream& err) {
    CConsoleWizard wizard(options, in, out, err);
    return wizard.Run();
}

} // namespace setup
