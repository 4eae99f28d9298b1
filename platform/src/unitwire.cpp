// Where the unit sockets live.
#include "platform/unitwire.h"

#include <cstdlib>
#include <unistd.h>

namespace plat::wire {

std::string UnitSocketDir() {
    if (const char* dir = std::getenv("VARDELIN_UNIT_DIR"); dir && *dir)
        return dir;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
        return std::string(run) + "/vardelin";
    return "/tmp/vardelin-" + std::to_string(static_cast<unsigned long>(getuid()));
}

std::string UnitSocketName(int index) { return "edict" + std::to_string(index); }

} // namespace plat::wire
