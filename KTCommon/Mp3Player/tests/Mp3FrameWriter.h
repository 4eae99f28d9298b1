// A small MPEG-1 Layer III frame writer for the cases lame does not make:
// intensity stereo, mixed and short blocks written at will, and the largest
// escape values. Every frame is 320 kbit/s with main_data_begin 0 (no
// reservoir); the caller gives the quantised lines and the scale factors, the
// writer picks the Huffman tables (or takes the caller's) and fills in the
// side information.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace mp3test {

struct TGranuleSpec {
    std::array<int, 576> q{}; // quantised lines, in the order the stream carries them
    int globalGain = 150;
    int blockType = 0; // 0 long, 1 start, 2 short, 3 stop (1 to 3 switch windows)
    bool mixed = false;
    int scalefacCompress = 15; // slen1 4, slen2 3
    int scalefacScale = 0;
    int subblockGain[3] = {0, 0, 0};
    std::array<int, 22> sfl{}; // long-band scale factors (bands 0 to 20)
    int sfs[3][13] = {};       // short-band scale factors by window (bands 0 to 11)
    int table = -1;            // pair table of every region (-1: the writer picks)
    int quadsFrom = 576;       // lines from here on (magnitudes 0 and 1) as quadruples
    int count1Table = 0;       // their table: 0 A, 1 B
};

struct TFrameSpec {
    int mode = 3;          // 0 stereo, 1 joint, 3 single channel
    int modeExt = 0;       // joint stereo: bit 0 intensity, bit 1 mid/side
    int freqIndex = 0;     // 44.1, 48, 32 kHz
    TGranuleSpec gr[2][2]; // [granule][channel]
};

/// The frames as one stream; empty when a frame's main data does not fit.
std::vector<std::uint8_t> WriteLayer3(const std::vector<TFrameSpec>& frames);

} // namespace mp3test
