// Paths beneath a served folder without a race: every name is looked up one
// component at a time relative to an open folder, never letting the kernel
// follow a symbolic link. A link met on the way is read and its target walked
// in its place under the same rules, so a link is followed only as far as it
// stays inside the served folder, and a folder swapped for a link between two
// steps is seen as the link it has become.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace unit {

/// A served folder: an O_PATH descriptor of it and its real path (for links
/// with an absolute target).
struct TBase {
    int fd = -1;
    std::string real;
};

/// Opens `path` as a base (closes nothing on failure); false when it is not a folder.
bool OpenBase(const std::string& path, TBase& base);
/// Closes the base's descriptor.
void CloseBase(TBase& base);

/// Walks `parts` below the base. On success `dir` is a descriptor of the folder
/// that holds the last part (the caller closes it) and `leaf` that part's name
/// ("" when the walk ended on a folder itself, e.g. a link to a folder
/// followed); the last part is followed when it is a link and `followLast` is
/// set. False when a step leaves the base, a middle part is not a folder, or
/// links nest too deep.
bool WalkBeneath(const TBase& base, const std::vector<std::string>& parts, bool followLast,
                 int& dir, std::string& leaf);
/// Opens what `parts` names (links followed inside the base) with `flags`
/// (O_NOFOLLOW and O_CLOEXEC are added); -1 on failure.
int OpenBeneath(const TBase& base, const std::vector<std::string>& parts, int flags,
                mode_t mode = 0644);
/// Stats what `parts` names, links followed inside the base; false when nothing is there.
bool StatBeneath(const TBase& base, const std::vector<std::string>& parts, struct stat& st);

} // namespace unit
