// Tests of the dictionary data file builder's source parser, class chooser and command line.
#include "tools/DictBuilder.h"

#include <gtest/gtest.h>

using namespace tools::dictbuild;

TEST(DictSource, Placeholder) {
    SUCCEED();
}
