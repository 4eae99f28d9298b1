// Running the decoder with each of its kernel sets, for the tests that
// compare them: the vector kernels with AVX-512 and without where the
// processor has them, then the plain ones.
#pragma once

#include "KTCommon/KTMp3Player.h"
#include "Mp3Tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mp3test {

/// Calls run() once with each kernel set the processor has switched on,
/// under a trace that names the set; the vector kernels are on again
/// afterwards.
template <typename F> void WithEachKernel(F run) {
    for (const int level : {2, 1, 0}) {
        mp3::UseVectorKernels(level >= 1);
        mp3::UseWideKernels(level == 2);
        if ((level >= 1 && !mp3::VectorKernels()) || (level == 2 && !mp3::WideKernels()))
            continue; // no AVX2 or AVX-512 here
        SCOPED_TRACE(level == 2   ? "vector kernels with AVX-512"
                     : level == 1 ? "vector kernels"
                                  : "plain kernels");
        run();
    }
    mp3::UseVectorKernels(true);
    mp3::UseWideKernels(true);
}

/// Decodes mp3 with each kernel set and calls check(decoded, pcm).
template <typename F> void DecodeWithEachKernel(const std::vector<std::uint8_t>& mp3, F check) {
    WithEachKernel([&] {
        CKTMp3Player player(nullptr);
        std::vector<std::int16_t> pcm;
        const bool decoded = player.DecodeMemory(mp3.data(), mp3.size(), pcm);
        check(decoded, pcm);
    });
}

} // namespace mp3test
