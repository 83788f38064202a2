// Giving large pages back: only the 2 MiB steps wholly inside the range go,
// and they read as zero afterwards; the bytes around them keep their values.
// Faulting pages in ahead: every page under the range is there afterwards,
// no other, and no byte changes. Vectors in large pages hold what a vector
// would.
#include "math/hugePages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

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

TEST(PopulatePages, EveryPageUnderTheRangeIsThereAfterwardsWithItsBytesKept) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        const char* name;
        std::size_t from;  // bytes from the mapping's start
        std::size_t bytes;
        std::size_t firstPage;  // the pages there afterwards that were not before
        std::size_t pages;
    } cases[] = {
        {"whole pages", 2 * page, 3 * page, 2, 3},
        {"ragged ends: every page they touch", 2 * page + 100, 2 * page, 2, 3},
        {"one byte", 5 * page + page / 2, 1, 5, 1},
        {"nothing", 4 * page, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr std::size_t kPages = 8;
        void* mapped = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(MAP_FAILED, mapped);
        unsigned char* bytes = static_cast<unsigned char*>(mapped);
        // The last page is written before: it must keep its bytes.
        for (std::size_t i = (kPages - 1) * page; i < kPages * page; ++i)
            bytes[i] = 0xa5;
        pages::Populate(bytes + c.from, c.bytes);
        if (c.bytes > 0)  // a range reaching into the written page
            pages::Populate(bytes + (kPages - 1) * page - 8, 16);

        std::vector<unsigned char> there(kPages);
        ASSERT_EQ(0, mincore(mapped, kPages * page, there.data()));
        for (std::size_t p = 0; p + 1 < kPages; ++p) {
            const bool expected =
                (p >= c.firstPage && p < c.firstPage + c.pages) || (c.bytes > 0 && p == kPages - 2);
            EXPECT_EQ(expected, (there[p] & 1) != 0) << "page " << p;
        }
        for (std::size_t i = 0; i < kPages * page; i += 64)
            ASSERT_EQ(i >= (kPages - 1) * page ? 0xa5 : 0, bytes[i]) << "byte " << i;
        munmap(mapped, kPages * page);
    }
}

TEST(LargeVectors, HoldTheRecordsAskedForValueInitialisedOrRoomForThemEmpty) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3} << 20}) {
        SCOPED_TRACE(count);
        const std::vector<int> records = pages::LargeVector<int>(count);
        ASSERT_EQ(count, records.size());
        for (const int record : records)
            ASSERT_EQ(0, record);

        std::vector<double> room;
        pages::ReserveLarge(&room, count);
        EXPECT_TRUE(room.empty());
        EXPECT_GE(room.capacity(), count);
    }
}

}  // namespace
