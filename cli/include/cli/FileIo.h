// The input and output files of every VARDELIN program, checked the same way
// (header only, part of `vardelincli`).
//
// Inputs: an input file is opened without blocking (O_NONBLOCK, so a fifo
// with no writer never holds the program), must be a regular file (a folder,
// a fifo, a device or a socket is refused before anything is read), readable,
// and no larger than the bound the program states in its --help; the bound is
// checked on the open file and again while reading, so a file that grows
// meanwhile is caught too.
//
// Outputs: a regular file, a missing name or a symbolic link is written to a
// fresh temporary name beside it, created exclusively, then renamed into
// place, so a half-written file is never seen and a link is replaced by the
// file, never followed. An existing character device (/dev/null, /dev/full,
// a terminal) is written through, so a full device reports "No space left on
// device"; the names of the program's own descriptors (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N) write to that descriptor. Any other
// existing non-regular output (a folder, a fifo, a socket, a block device) is
// refused without being opened.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tools::files {

/// Exit status of a problem with an input or output file.
inline constexpr int kFileError = 1;

inline constexpr std::uint64_t kMiB = 1u << 20;

/// "4194304 bytes (4 MiB)": a bound as --help and the messages state it.
inline std::string LimitText(std::uint64_t maxBytes) {
    std::string text = std::to_string(maxBytes) + " bytes";
    if (maxBytes % kMiB == 0)
        text += " (" + std::to_string(maxBytes / kMiB) + " MiB)";
    return text;
}

/// The line a program's --help ends with about its input files.
inline std::string InputLimitHelp(std::uint64_t maxBytes) {
    return "Input files must be regular files of at most " + LimitText(maxBytes) +
           "; others are refused (status 1).";
}

namespace detail {

// Why the open file `fd` is no input: empty when it is a regular file within the bound.
inline std::string CheckOpenInput(int fd, std::uint64_t maxBytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "is a folder, not a file";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return "is larger than " + LimitText(maxBytes);
    return {};
}

inline int OpenInput(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

inline bool WriteAll(int fd, const void* data, std::size_t size, std::string& error) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = std::strerror(n < 0 ? errno : EIO);
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The descriptor a name of the program's own descriptors stands for, else -1.
inline int OwnDescriptor(const std::string& path) {
    if (path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t n = std::strlen(prefix);
        if (path.size() > n && path.size() <= n + 9 && path.compare(0, n, prefix) == 0 &&
            path.find_first_not_of("0123456789", n) == std::string::npos)
            return std::stoi(path.substr(n));
    }
    return -1;
}

} // namespace detail

/// Checks an input file without reading it (for inputs a library opens by name):
/// true when it is a readable regular file of at most `maxBytes`; else false with
/// the reason in `error` (the system's error text where there is one).
inline bool CheckInputFile(const std::string& path, std::uint64_t maxBytes, std::string& error) {
    const int fd = detail::OpenInput(path);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    error = detail::CheckOpenInput(fd, maxBytes);
    ::close(fd);
    return error.empty();
}

/// Reads a whole input file (checked as CheckInputFile); false with the reason in
/// `error`, `out` empty then.
template <typename Bytes>
bool ReadInputFile(const std::string& path, std::uint64_t maxBytes, Bytes& out,
                   std::string& error) {
    out.clear();
    const int fd = detail::OpenInput(path);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    error = detail::CheckOpenInput(fd, maxBytes);
    char buffer[65536];
    while (error.empty()) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = std::strerror(errno);
        else if (n == 0)
            break;
        else if (out.size() + static_cast<std::size_t>(n) > maxBytes)
            error = "is larger than " + LimitText(maxBytes);
        else
            out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    if (!error.empty())
        out.clear();
    return error.empty();
}

/// Writes `size` bytes as the output `path` (see the top of this file); false with
/// the reason in `error`. A failed write leaves what was at `path` as it was
/// (a device excepted: it got what was written before the failure).
inline bool WriteOutputFile(const std::string& path, const void* data, std::size_t size,
                            std::string& error) {
    if (const int own = detail::OwnDescriptor(path); own >= 0)
        return detail::WriteAll(own, data, size, error);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = "is a folder, not a file";
            return false;
        }
        if (S_ISCHR(st.st_mode)) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                error = std::strerror(errno);
                return false;
            }
            bool ok = detail::WriteAll(fd, data, size, error);
            if (::close(fd) != 0 && ok) {
                error = std::strerror(errno);
                ok = false;
            }
            return ok;
        }
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            error = "is not a regular file or a character device";
            return false;
        }
    } else if (errno != ENOENT) {
        error = std::strerror(errno);
        return false;
    }
    // A fresh name beside the target, created exclusively: whatever already lies at any
    // name (a link planted where a fixed temporary name would be) is never opened.
    std::random_device random;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x%08x.tmp", random(), random());
        temp = path + suffix;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = "cannot create a temporary file beside it: " + std::string(std::strerror(errno));
        return false;
    }
    bool ok = detail::WriteAll(fd, data, size, error);
    if (ok && ::fsync(fd) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

/// Checks before any work that `path` can be an output (WriteOutputFile still decides):
/// an existing output of a kind the writer refuses, or a file whose folder does not exist
/// or cannot take a new name (read-only, no permission), is false with the reason in `error`.
inline bool CheckOutputFile(const std::string& path, std::string& error) {
    if (detail::OwnDescriptor(path) >= 0)
        return true;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            error = "is a folder, not a file";
        else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) && !S_ISCHR(st.st_mode))
            error = "is not a regular file or a character device";
        if (!error.empty() || S_ISCHR(st.st_mode))
            return error.empty();
    } else if (errno != ENOENT) {
        error = std::strerror(errno);
        return false;
    }
    // A file is written beside itself and renamed, so its folder must take a new name.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (::stat(folder.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = std::strerror(ENOTDIR);
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

/// Prints "PROGRAM: PATH: reason" on standard error; kFileError.
inline int FileError(const std::string& program, const std::string& path,
                     const std::string& reason) {
    std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), path.c_str(), reason.c_str());
    return kFileError;
}

/// ReadInputFile that says why on standard error ("PROGRAM: PATH: reason") when it fails.
template <typename Bytes>
bool ReadInputOrSay(const std::string& program, const std::string& path, std::uint64_t maxBytes,
                    Bytes& out) {
    std::string error;
    if (ReadInputFile(path, maxBytes, out, error))
        return true;
    FileError(program, path, error);
    return false;
}

/// CheckInputFile that says why on standard error when it fails.
inline bool CheckInputOrSay(const std::string& program, const std::string& path,
                            std::uint64_t maxBytes) {
    std::string error;
    if (CheckInputFile(path, maxBytes, error))
        return true;
    FileError(program, path, error);
    return false;
}

/// WriteOutputFile that says why on standard error when it fails.
inline bool WriteOutputOrSay(const std::string& program, const std::string& path, const void* data,
                             std::size_t size) {
    std::string error;
    if (WriteOutputFile(path, data, size, error))
        return true;
    FileError(program, path, error);
    return false;
}

} // namespace tools::files
