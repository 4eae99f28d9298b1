// libUninstall.so: DeleteDirectory removes a folder tree; the uninstaller's entry
// removes, only when the user's uninstall record names its folder as the
// installation, the files the record lists there and then the folders the
// installer made, each when it is left empty.
//
// The tree is walked through open folder descriptors: every entry is looked
// at with fstatat(AT_SYMLINK_NOFOLLOW) and removed with unlinkat beneath its
// parent's descriptor, and sub-folders are opened with O_NOFOLLOW, so a link
// (or a folder swapped for one during the walk) is removed as a link and what
// it points to is never touched. "." and ".." are skipped by name.
#include "setup/Uninstall.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "setup/Install.h"

namespace {

// The confirmation box on the terminal: the folder's pattern, OK or Cancel.
int AskConfirm(const std::string& pattern) {
    std::printf("[?????????] %s\nOK / Cancel? [o/c] ", pattern.c_str());
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return UNINSTALL_IDCANCEL;
    return (line[0] == 'o' || line[0] == 'O') ? UNINSTALL_IDOK : UNINSTALL_IDCANCEL;
}

// Empties the folder open as `fd` (shown as `path`); the answer to its own
// confirmation when it was not OK, else 0. Takes ownership of `fd`.
int EmptyFolder(int fd, const std::string& path, int confirm) {
    if (confirm) {
        const std::string pattern = path + (path.back() == '/' ? "*" : "/*");
        const int answer = AskConfirm(pattern);
        if (answer != UNINSTALL_IDOK) {
            close(fd);
            return answer;
        }
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return 0;
    }
    const std::string prefix = path.back() == '/' ? path : path + "/";
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                continue;
            // A sub-folder's answer stays with it: after a Cancel there the sub-folder is kept
            // (its removal below fails) and the walk goes on with the entries after it.
            EmptyFolder(sub, prefix + e->d_name, confirm);
            unlinkat(fd, e->d_name, AT_REMOVEDIR); // failures of single deletions are ignored
        } else {
            unlinkat(fd, e->d_name, 0);
        }
    }
    closedir(dir);
    return 0;
}

// Whether two names lead to the same existing folder (a link in either is resolved).
bool SameFolder(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Removes the listed files (full paths in `named`, the installation as the record
// names it) from the folder open beneath `folder`; a name that lies deeper, or a
// folder standing where a file was, is left alone.
void RemoveListedFiles(const std::string& folder, const std::string& named,
                       const std::vector<std::string>& files) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    for (const std::string& file : files) {
        if (file.size() <= named.size() + 1 || file.compare(0, named.size(), named) != 0 ||
            file[named.size()] != '/')
            continue;
        const std::string name = file.substr(named.size() + 1);
        if (name.find('/') != std::string::npos || name == "." || name == "..")
            continue;
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            unlinkat(fd, name.c_str(), 0);
    }
    close(fd);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int DeleteDirectory(const char* folder, int confirm) {
    if (!folder || !*folder)
        return 0;
    // Without its trailing '/' a link to a folder is seen as the link itself.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path == "/")
        return 0; // never the root folder
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int answer = EmptyFolder(fd, folder, confirm);
    if (answer != 0)
        return answer;
    return rmdir(path.c_str()) == 0 ? 1 : 0;
}

__attribute__((visibility("default"))) void Uninstall(void*, void*, const char* commandLine, int) {
    const std::string folder = commandLine ? commandLine : "";
    // Only the folder the uninstall record names as the installation is removed: an
    // uninstaller copied anywhere else refuses and touches nothing.
    const setup::TInstallPaths paths = setup::UserInstallPaths();
    const std::vector<std::string> recorded = setup::RecordedInstallations(paths);
    std::string named;
    for (const std::string& installation : recorded)
        if (SameFolder(folder, installation))
            named = installation;
    if (named.empty()) {
        std::fprintf(stderr,
                     "uninstaller: %s is not a VARDELIN installation: the uninstall record %s "
                     "%s; nothing was removed\n",
                     folder.c_str(), paths.recordPath.c_str(),
                     recorded.empty() ? "is missing" : "does not name it");
        std::fflush(nullptr);
        _exit(1);
    }
    usleep(200 * 1000); // the uninstaller ends its use of the folder first
    // Only the files the installation put there go, then the folder and the levels the
    // installer made, each when nothing else is left in it: files the user keeps in the
    // folder stay, and so does the folder.
    std::vector<std::string> files;
    std::string created;
    const bool listed = setup::RecordedInstallFiles(paths, named, files, created);
    setup::RemoveInstallEntries(paths, named);
    if (named != folder)
        setup::RemoveInstallEntries(paths, folder);
    if (!listed)
        std::fprintf(stderr,
                     "uninstaller: the uninstall record lists no files of %s; they were left "
                     "in place\n",
                     folder.c_str());
    RemoveListedFiles(folder, named, files);
    if (created.empty())
        rmdir(folder.c_str());
    else
        setup::RemoveCreatedFolders(named, created);
    // The library's own file goes too when it lay in the folder (it usually is gone by now).
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Uninstall), &info) && info.dli_fname) {
        const std::string library = info.dli_fname;
        const std::size_t slash = library.rfind('/');
        if (slash != std::string::npos && SameFolder(library.substr(0, slash), folder))
            unlink(library.c_str());
    }
    std::fflush(nullptr);
    _exit(0);
}
}
