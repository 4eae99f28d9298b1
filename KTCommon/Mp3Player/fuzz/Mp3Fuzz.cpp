// libFuzzer target of the frame reader and the Layer III decoder.
//   ./Mp3Player_fuzz -max_total_time=180 CORPUS_DIR KTCommon/Mp3Player/fuzz/corpus
#include "Mp3FuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mp3test::DecodeAnything(data, size);
    return 0;
}
