#include "bvh/smallStack.h"

#include <gtest/gtest.h>

namespace {

// Last in, first out across the spill to the heap and back, for stacks
// that stay in the frame, fill it exactly, and spill far past it.
TEST(SmallStack, PopsInReverseOrderAcrossTheSpill) {
    for (int count : {0, 1, 3, 4, 5, 50}) {
        SmallStack<int, 4> stack;
        EXPECT_TRUE(stack.Empty());
        for (int i = 0; i < count; ++i) {
            stack.Push(i);
        }
        // Popping and pushing again at the top keeps the order.
        if (count > 4) {
            EXPECT_EQ(count - 1, stack.Pop());
            EXPECT_EQ(count - 2, stack.Pop());
            stack.Push(count - 2);
            stack.Push(count - 1);
        }
        for (int i = count - 1; i >= 0; --i) {
            ASSERT_FALSE(stack.Empty()) << count;
            EXPECT_EQ(i, stack.Pop()) << count;
        }
        EXPECT_TRUE(stack.Empty()) << count;
    }
}

}  // namespace
