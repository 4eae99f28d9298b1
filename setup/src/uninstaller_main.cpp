// uninstaller: removes the VARDELIN installation it lies in. It loads the
// uninstall library beside it and hands it its own folder; the library
// removes the entries, the record and the folder, and ends the process.
#include "cli/Cli.h"
#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    tools::cli::CApp app{
        "uninstaller: removes the VARDELIN installation this program lies in, with its\n"
        "desktop entries and uninstall record.",
        "uninstaller"};
    tools::cli::AddVersion(app);
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "uninstaller: cannot find its own folder\n");
        return 1;
    }
    std::string folder(self, static_cast<std::size_t>(n));
    folder.erase(folder.rfind('/'));
    const std::string library = folder + "/libUninstall.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* entry =
        handle
            ? reinterpret_cast<void (*)(void*, void*, const char*, int)>(dlsym(handle, "Uninstall"))
            : nullptr;
    if (!entry) {
        std::fprintf(stderr, "uninstaller: cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    entry(nullptr, nullptr, folder.c_str(), 0); // does not return
    return 0;
}
