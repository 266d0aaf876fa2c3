#include "common/JumpContext.h"

#include <gtest/gtest.h>

#if defined(__x86_64__)

extern "C" u64 JumpContextProbe(JumpContext* context, u64 out[7]);

TEST(JumpContext, RestoreReturnsTheValueWithCalleeSavedRegistersIntact) {
    JumpContext context;
    u64 registers[7] = {};
    EXPECT_EQ(JumpContextProbe(&context, registers), 5u);
    const u64 expect[7] = {0x1111, 0x1212, 0x1313, 0x1414, 0x1515, 0x6666, 0xF5F5};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(registers[i], expect[i]) << i;
}

namespace {
JumpContext s_context;
int s_depth = 0;

[[gnu::noinline]] void Leave(int value) {
    s_depth++;
    RestoreJumpContext(&s_context, value);
}
} // namespace

TEST(JumpContext, SaveReturnsZeroFirst) {
    s_depth = 0;
    volatile int passes = 0;
    const int value = SaveJumpContext(&s_context);
    passes = passes + 1;
    if (value == 0) Leave(9);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(s_depth, 1);
}

#endif
