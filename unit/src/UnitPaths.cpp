// Race-free lookups beneath a served folder.
//
// The walk keeps a stack of open folders, starting at the served folder. Each
// part is first asked whether it is a symbolic link (readlinkat, which never
// follows one). A link's target takes the link's place in the parts still to
// walk: a relative target from the folder that holds the link, an absolute one
// only when it begins with the served folder's real path (then from the served
// folder). Any other part is opened with O_PATH | O_DIRECTORY | O_NOFOLLOW
// and checked to be a folder, so a part that became a link after it was asked
// is refused, never followed. ".." (only a link's target can hold one) closes
// the top folder of the stack and may not leave the served folder. At most 40
// links are followed in one walk.
#include "unit/UnitPaths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <unistd.h>

namespace unit {

namespace {

constexpr int kMaxLinks = 40;

std::vector<std::string> SplitSlashes(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i <= text.size()) {
        const std::size_t j = text.find('/', i);
        std::string part = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (!part.empty() && part != ".")
            out.push_back(std::move(part));
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    return out;
}

// The parts of an absolute link target below the base's real path; false when
// the target lies anywhere else.
bool BelowBase(const std::string& target, const std::string& real, std::vector<std::string>& rest) {
    const std::vector<std::string> t = SplitSlashes(target), b = SplitSlashes(real);
    if (t.size() < b.size())
        return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (t[i] != b[i])
            return false;
    rest.assign(t.begin() + static_cast<std::ptrdiff_t>(b.size()), t.end());
    return true;
}

} // namespace

bool OpenBase(const std::string& path, TBase& base) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return false;
    base.real = real;
    std::free(real);
    base.fd = open(base.real.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return base.fd >= 0;
}

void CloseBase(TBase& base) {
    if (base.fd >= 0)
        close(base.fd);
    base.fd = -1;
}

bool WalkBeneath(const TBase& base, const std::vector<std::string>& parts, bool followLast,
                 int& dir, std::string& leaf) {
    dir = -1;
    leaf.clear();
    if (base.fd < 0)
        return false;
    std::deque<std::string> todo(parts.begin(), parts.end());
    std::vector<int> stack;
    const auto current = [&] { return stack.empty() ? base.fd : stack.back(); };
    const auto drop = [&] {
        for (const int fd : stack)
            close(fd);
        stack.clear();
    };
    int links = 0;
    bool ok = true;
    while (ok && !todo.empty()) {
        const std::string part = std::move(todo.front());
        todo.pop_front();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (stack.empty()) {
                ok = false;
            } else {
                close(stack.back());
                stack.pop_back();
            }
            continue;
        }
        const bool last = todo.empty();
        if (last && !followLast) {
            leaf = part;
            break;
        }
        char target[PATH_MAX];
        const ssize_t n = readlinkat(current(), part.c_str(), target, sizeof target);
        if (n >= 0) {
            if (++links > kMaxLinks || static_cast<std::size_t>(n) >= sizeof target) {
                ok = false;
                break;
            }
            const std::string text(target, static_cast<std::size_t>(n));
            std::vector<std::string> next;
            if (!text.empty() && text[0] == '/') {
                if (!BelowBase(text, base.real, next)) {
                    ok = false;
                    break;
                }
                drop();
            } else {
                next = SplitSlashes(text);
            }
            todo.insert(todo.begin(), next.begin(), next.end());
            continue;
        }
        if (last && errno == ENOENT) {
            leaf = part; // not there (yet): its folder is known
            break;
        }
        if (errno != EINVAL) { // EINVAL: there, and not a link
            ok = false;
            break;
        }
        if (last) {
            leaf = part;
            break;
        }
        const int fd =
            openat(current(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
            if (fd >= 0)
                close(fd);
            ok = false;
            break;
        }
        stack.push_back(fd);
    }
    if (!ok) {
        drop();
        leaf.clear();
        return false;
    }
    if (stack.empty()) {
        dir = fcntl(base.fd, F_DUPFD_CLOEXEC, 0);
    } else {
        dir = stack.back();
        stack.pop_back();
    }
    drop();
    return dir >= 0;
}

int OpenBeneath(const TBase& base, const std::vector<std::string>& parts, int flags, mode_t mode) {
    int dir;
    std::string leaf;
    if (!WalkBeneath(base, parts, true, dir, leaf))
        return -1;
    int fd = -1;
    if (!leaf.empty())
        fd = openat(dir, leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    else if (!(flags & (O_CREAT | O_TRUNC)))
        fd = openat(dir, ".", flags | O_CLOEXEC); // the walk ended on a folder
    close(dir);
    return fd;
}

bool StatBeneath(const TBase& base, const std::vector<std::string>& parts, struct stat& st) {
    const int fd = OpenBeneath(base, parts, O_PATH);
    if (fd < 0)
        return false;
    const bool ok = fstat(fd, &st) == 0 && !S_ISLNK(st.st_mode);
    close(fd);
    return ok;
}

} // namespace unit
