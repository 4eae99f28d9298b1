// The outline font builder: point records, maps and the command line.
#include <gtest/gtest.h>

#include "tools/OutlineFontBuilder.h"

TEST(OutlineFontBuilder, Placeholder) {
    SUCCEED();
}
