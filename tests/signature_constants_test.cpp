// The built programs hold no complete record signature among their bytes, so
// that an archive glued to one of them is not misread through it.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/zip_builder.h"

namespace {

void expect_no_signature(const std::string& program)
{
    Bytes image = read_file(program);
    ASSERT_GT(image.size(), 1000u) << program;
    const Bytes signatures[] = {{0x50, 0x4B, 0x01, 0x02}, {0x50, 0x4B, 0x03, 0x04}, {0x50, 0x4B, 0x05, 0x06}};
    for (const Bytes& s : signatures) {
        auto at = std::search(image.begin(), image.end(), s.begin(), s.end());
        EXPECT_EQ(at, image.end()) << program << " holds 50 4B " << int(s[2]) << " " << int(s[3]) << " at byte "
                                   << (at - image.begin());
    }
}

TEST(SignatureConstants, ExtractorHoldsNone) { expect_no_signature(OVREL_BIN); }

TEST(SignatureConstants, InformationProgramHoldsNone)
{
    expect_no_signature(QUOVANE_BIN);
}

}  // namespace
