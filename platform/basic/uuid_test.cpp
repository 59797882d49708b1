/*
 * Checks that fresh uuids differ and round-trip through text with equal order and hash, that fixed
 * text parses to the expected halves, and that malformed text throws.
 */
#include <absl/container/flat_hash_set.h>
#include <gtest/gtest.h>

#include "platform/basic/quarzel_exception.h"
#include "platform/basic/uuid.h"

namespace lithra {
namespace {

TEST(Uuid, FreshIdsDifferAndRoundTripThroughText) {
    absl::flat_hash_set<uuid> ids;
    for (int i = 0; i < 1000; ++i) ids.insert(uuid{});
    EXPECT_EQ(ids.size(), 1000u);

    const uuid id;
    const std::string text = id.string();
    EXPECT_EQ(text.size(), 36u);
    EXPECT_EQ(uuid{text}, id);
    EXPECT_FALSE(uuid{text} < id);
    EXPECT_EQ(std::hash<uuid>{}(uuid{text}), std::hash<uuid>{}(id));
}

TEST(Uuid, ParsesFixedTextAndRejectsMalformedText) {
    const uuid id{"00000000-0000-0000-0000-0000000000ff"};
    EXPECT_EQ(id.high(), 0u);
    EXPECT_EQ(id.low(), 255u);
    // 0xff is less than 0x100 in the low half, and the high halves are equal.
    EXPECT_LT(id, uuid{"00000000-0000-0000-0000-000000000100"});
    // These are an empty string, 35 characters, x where a dash belongs, and g, which is not
    // hexadecimal.
    for (const char* bad : {"", "00000000-0000-0000-0000-0000000000f",
                            "00000000x0000-0000-0000-0000000000ff",
                            "0000000g-0000-0000-0000-0000000000ff"}) {
        EXPECT_THROW(uuid{bad}, QuarzelException) << bad;
    }
}

}  // namespace
}  // namespace lithra
