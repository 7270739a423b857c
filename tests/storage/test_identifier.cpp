// The identifier counter: carries, the exhaustion limit, host conversion.
#include <gtest/gtest.h>

#include "storage/errors.h"
#include "storage/identifier.h"

using namespace norvala::storage;

TEST(Identifier, IncrementCarriesTowardsTheFirstByte) {
    struct Case {
        uint32_t before;
        uint32_t after;
    };
    // In 0x12FF34FF the last byte wraps to 00 and carries into 34, making 35; the carry stops
    // there and the FF above stays. 0xFDFFFFFE takes the last step that is allowed.
    const Case cases[] = {
        {0x00000000, 0x00000001}, {0x000000FF, 0x00000100}, {0x0000FFFF, 0x00010000},
        {0x00FFFFFF, 0x01000000}, {0x12FF34FF, 0x12FF3500}, {0xFDFFFFFE, 0xFDFFFFFF},
    };
    for (const Case& c : cases) {
        uint8_t id[4];
        hostToIdentifier(c.before, id);
        ASSERT_EQ(0, incrementIdentifier(id)) << std::hex << c.before;
        EXPECT_EQ(identifierToHost(id), c.after) << std::hex << c.before;
    }
}

TEST(Identifier, ExhaustedWhenTheFirstByteWouldReach0xFE) {
    for (uint32_t v : {0xFDFFFFFFu, 0xFE000000u, 0xFFFFFFFFu}) {
        uint8_t id[4];
        hostToIdentifier(v, id);
        EXPECT_EQ(ierr::IdentifiersExhausted, incrementIdentifier(id)) << std::hex << v;
        EXPECT_EQ(identifierToHost(id), v) << "left unchanged";
    }
}

TEST(Identifier, BigEndianBytesOrderLikeNumbers) {
    uint8_t id[4];
    hostToIdentifier(0x01020304, id);
    EXPECT_EQ(id[0], 1);
    EXPECT_EQ(id[3], 4);
    Bytes a, b;
    appendIdentifier(a, 255);
    appendIdentifier(b, 256);
    // As bytes these are 00 00 00 FF and 00 00 01 00. They differ first in the third byte, where
    // the larger number has the larger byte.
    EXPECT_LT(a, b);
    EXPECT_EQ(b, Bytes("\0\0\x01\0", 4));
    uint32_t v = 0;
    // Four bytes must remain from the offset: here 6 - 2 = 4. From offset 1 of four bytes just 3
    // remain, and offset 9 is past the end.
    EXPECT_TRUE(readIdentifier("xx" + b, 2, &v));
    EXPECT_EQ(v, 256u);
    EXPECT_FALSE(readIdentifier(b, 1, &v));
    EXPECT_FALSE(readIdentifier(b, 9, &v));
}
