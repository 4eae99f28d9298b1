// The one entry of the decoder's fuzz target and of its garbage-input test:
// decodes any bytes as a sound and checks what must hold for every input.
#pragma once

#include "KTCommon/KTMp3Player.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace mp3test {

/// Decodes data with a fresh player; aborts when the output breaks a bound.
inline void DecodeAnything(const std::uint8_t* data, std::size_t size) {
    CKTMp3Player player(nullptr);
    std::vector<std::int16_t> pcm;
    int channels = 0, rate = 0;
    if (!player.DecodeMemory(data, size, pcm, &channels, &rate)) {
        if (!pcm.empty())
            std::abort();
        return;
    }
    if (channels < 1 || channels > 2 || pcm.size() % static_cast<std::size_t>(channels) != 0)
        std::abort();
    // A frame is at least 24 bytes (8 kbit/s at 24 kHz, minus the header) and
    // gives at most 1152 samples per channel.
    if (pcm.size() > (size / 20 + 1) * 1152 * 2)
        std::abort();
}

} // namespace mp3test
