// Wave-out: the memory and WAV sinks, resets and closes, and SDL2 audio on its
// dummy driver.
#include "platform/waveout.h"

#include <gtest/gtest.h>
