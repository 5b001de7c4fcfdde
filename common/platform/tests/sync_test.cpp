/*
 * Covers the small platform services. These are the millisecond clock, a recursive mutex with
 * bounded waits, allocation that reports each failure in an error box through the scripted UI
 * host, and centring a window on its parent inside a work area.
 */
#include "platform/Memory.h"
#include "platform/Mutex.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "uihost/ScriptedHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

// Huge requests must come back as nullptr (not abort) under the sanitizers too.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

TEST(Time, StartsAtZeroAndAdvances)
{
    // The first reading is expected to be exactly 0. After a 20 ms sleep it is at least 20, and it
    // never goes back.
    EXPECT_EQ(TIME_GetMs(), 0u);
    TIME_Sleep(20);
    const uint32_t later = TIME_GetMs();
    EXPECT_GE(later, 20u);
    EXPECT_GE(TIME_GetMs(), later);
}

TEST(Mutex, RecursiveOwnerBoundedWaitsAndNull)
{
    Mutex* mutex = MUTEX_Create();
    ASSERT_NE(mutex, nullptr);
    // A wait of 0 ms succeeds at once when the mutex is free or already held by the caller. After
    // these two lines it is held twice.
    EXPECT_EQ(MUTEX_Wait(mutex, 0), 0);
    EXPECT_EQ(MUTEX_Wait(mutex, 0), 0);  // the owner may take it again

    int otherWait = 0, otherRelease = 0;
    std::thread([&] {
        // Another thread cannot take the held mutex within 30 ms, so its wait returns -1. It also
        // cannot release a mutex it does not own.
        otherWait = MUTEX_Wait(mutex, 30);
        otherRelease = MUTEX_Release(mutex);
    }).join();
    EXPECT_EQ(otherWait, -1);
    EXPECT_EQ(otherRelease, -1);

    // Two waits need two releases. A third release fails because no thread owns the mutex any
    // more.
    EXPECT_EQ(MUTEX_Release(mutex), 0);
    EXPECT_EQ(MUTEX_Release(mutex), 0);
    EXPECT_EQ(MUTEX_Release(mutex), -1);  // no longer owned

    std::thread([&] {
        otherWait = MUTEX_Wait(mutex, 30);
        otherRelease = MUTEX_Release(mutex);
    }).join();
    // Once the mutex is free, the other thread can take and release it.
    EXPECT_EQ(otherWait, 0);
    EXPECT_EQ(otherRelease, 0);
    MUTEX_Close(mutex);

    // With a null mutex, wait and release succeed as no-ops, and closing it is allowed.
    EXPECT_EQ(MUTEX_Wait(nullptr, 10), 0);
    EXPECT_EQ(MUTEX_Release(nullptr), 0);
    MUTEX_Close(nullptr);

    Mutex* scoped = MUTEX_Create();
    {
        // The guard holds the mutex for this scope. After the scope ends, a release fails because
        // the mutex is no longer owned.
        MutexLock lock(scoped, 10);
        EXPECT_TRUE(lock.locked());
    }
    EXPECT_EQ(MUTEX_Release(scoped), -1);  // the guard released it
    MUTEX_Close(scoped);
}

TEST(Memory, FailureShowsOneErrorBox)
{
    ScriptedHost host;
    host.answerMessageBox(MSGRESULT_OK);
    // On a 64-bit build SIZE_MAX / 2 is 0x7FFFFFFFFFFFFFFF, which the message prints in upper-case
    // hex. Each expected box gets its scripted answer beforehand.
    EXPECT_EQ(MEM_Alloc(SIZE_MAX / 2), nullptr);
    const auto boxes = host.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].icon, MsgIcon::Error);
    EXPECT_TRUE(boxes[0].topmost);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, "Failed to allocate 0x7FFFFFFFFFFFFFFF bytes of memory!");

    auto* block = static_cast<unsigned char*>(MEM_Alloc(16));
    ASSERT_NE(block, nullptr);
    // Fresh blocks are expected to be zeroed.
    EXPECT_EQ(block[15], 0);
    host.answerMessageBox(MSGRESULT_OK);
    // A failed reallocation returns nullptr and shows a box, but the old block is kept and can
    // still be grown.
    EXPECT_EQ(MEM_Realloc(block, SIZE_MAX / 2), nullptr);  // block stays valid
    block = static_cast<unsigned char*>(MEM_Realloc(block, 64));
    ASSERT_NE(block, nullptr);
    MEM_Free(block);
    MEM_Free(nullptr);
    // The count of boxes is cumulative: one for each failed allocation, and none for the successes
    // or for freeing nullptr.
    EXPECT_EQ(host.messageBoxes().size(), 2u);
}

TEST(Window, CentresInsideWorkArea)
{
    const WinRect desktop{0, 0, 1920, 1080};
    struct Case {
        WinRect parent;
        int width, height;
        WinRect want;
    };
    // In the first case the parent is 800x600, so left = 100 + (800 - 400) / 2 = 300 and top = 100
    // + (600 - 200) / 2 = 300. A box that would spill past an edge is shifted so it ends at that
    // edge. A box larger than the area is placed at the area's top-left corner.
    const Case cases[] = {
        {{100, 100, 900, 700}, 400, 200, {300, 300, 700, 500}},
        {{1700, 900, 1900, 1000}, 400, 300, {1520, 780, 1920, 1080}},  // pulled back from right/bottom
        {{-300, -200, 100, 100}, 400, 300, {0, 0, 400, 300}},          // pulled back from left/top
        {{0, 0, 1920, 1080}, 2000, 1200, {0, 0, 2000, 1200}},          // larger than the work area
    };
    for (const Case& c : cases) {
        const WinRect got = WIN_CenterOnParent(c.parent, c.width, c.height, desktop);
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_EQ(got.top, c.want.top);
        EXPECT_EQ(got.right, c.want.right);
        EXPECT_EQ(got.bottom, c.want.bottom);
    }
}
