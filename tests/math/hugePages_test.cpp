// Giving large pages back: only the 2 MiB steps wholly inside the range go,
// and they read as zero afterwards; the bytes around them keep their values.
#include "math/hugePages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace {

TEST(ReleaseLargePages, OnlyWholeStepsInsideTheRangeAreGivenBack) {
    constexpr std::size_t kStep = pages::kLargePage;
    struct Case {
        const char* name;
        std::size_t from;  // bytes from the first whole step of the mapping
        std::size_t bytes;
        std::size_t firstGone;  // the steps that read as zero afterwards
        std::size_t stepsGone;
    } cases[] = {
        {"ragged ends: the steps in between", kStep + 100, 3 * kStep, 2, 2},
        {"exactly two steps", 2 * kStep, 2 * kStep, 2, 2},
        {"one byte short of a step at each end", kStep + 1, 3 * kStep - 2, 2, 1},
        {"less than a step, across a step's edge", 2 * kStep - 4096, 8192, 0, 0},
        {"a whole step less one small page", kStep, kStep - 4096, 0, 0},
        {"nothing", 3 * kStep, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr std::size_t kSteps = 5;
        // One step more than used, so that a whole step can start the range.
        const std::size_t mappedBytes = (kSteps + 1) * kStep;
        void* mapped =
            mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(MAP_FAILED, mapped);
        const auto address = reinterpret_cast<std::uintptr_t>(mapped);
        unsigned char* bytes =
            reinterpret_cast<unsigned char*>((address + kStep - 1) & ~(kStep - 1));
        for (std::size_t i = 0; i < kSteps * kStep; ++i)
            bytes[i] = 0xa5;
        pages::ReleaseLarge(bytes + c.from, c.bytes);
        for (std::size_t i = 0; i < kSteps * kStep; i += 512) {
            const std::size_t step = i / kStep;
            const bool gone = step >= c.firstGone && step < c.firstGone + c.stepsGone;
            ASSERT_EQ(gone ? 0 : 0xa5, bytes[i]) << "byte " << i;
        }
        munmap(mapped, mappedBytes);
    }
}

}  // namespace
