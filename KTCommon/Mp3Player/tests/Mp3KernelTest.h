// Decoding a stream with each of the decoder's kernels, for the golden tests:
// the vector kernels where the processor has AVX2, then the plain ones.
#pragma once

#include "KTCommon/KTMp3Player.h"
#include "Mp3Tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mp3test {

/// Decodes mp3 with each kernel set and calls check(decoded, pcm) under a
/// trace that names the set; the vector kernels are on again afterwards.
template <typename F> void DecodeWithEachKernel(const std::vector<std::uint8_t>& mp3, F check) {
    for (const bool vector : {true, false}) {
        mp3::UseVectorKernels(vector);
        if (vector && !mp3::VectorKernels())
            continue; // no AVX2 here
        SCOPED_TRACE(vector ? "vector kernels" : "plain kernels");
        CKTMp3Player player(nullptr);
        std::vector<std::int16_t> pcm;
        const bool decoded = player.DecodeMemory(mp3.data(), mp3.size(), pcm);
        check(decoded, pcm);
    }
    mp3::UseVectorKernels(true);
}

} // namespace mp3test
