/*
 * Checks that an owning handle closes its value exactly once, or not at all after the value was
 * given away. RecordClose appends each closed number to the global g_closed, which the fixture
 * empties before each test, so comparing the whole list shows a missing, repeated or misplaced
 * close. The last tests replace it with a counting closer for pointers and with real pipe
 * descriptors.
 */
#include "platform/unique_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix_handles.h"

namespace {

// Every value the closer was called with, in order.
std::vector<int> g_closed;

// The handle takes its closer as a type and the tests never see the instance, so the record is
// kept in a global.
struct RecordClose {
    void operator()(int value) const noexcept { g_closed.push_back(value); }
};
using Handle = qbx::UniqueHandle<int, RecordClose, -1>;

class UniqueHandleTest : public ::testing::Test {
protected:
    void SetUp() override { g_closed.clear(); }
};

TEST_F(UniqueHandleTest, ClosesOnceWhenItGoes) {
    { Handle handle(7); }
    EXPECT_EQ(g_closed, std::vector<int>{7});
}

TEST_F(UniqueHandleTest, NeverClosesTheInvalidValue) {
    { Handle empty; }
    { Handle explicitInvalid(-1); }
    Handle handle(3);
    handle.reset();
    // The first reset closed 3 and left -1, so this one has nothing to close.
    handle.reset();
    EXPECT_EQ(g_closed, std::vector<int>{3});
    EXPECT_FALSE(handle);
    EXPECT_EQ(handle.get(), -1);
}

TEST_F(UniqueHandleTest, MoveHandsOwnershipOverWithoutClosing) {
    Handle from(4);
    Handle to(std::move(from));
    EXPECT_TRUE(g_closed.empty());
    EXPECT_FALSE(from);  // NOLINT(bugprone-use-after-move): a moved-from handle is empty
    EXPECT_EQ(to.get(), 4);

    Handle other(5);
    other = std::move(to);  // 5 is closed, 4 moves over
    EXPECT_EQ(g_closed, std::vector<int>{5});
    EXPECT_EQ(other.get(), 4);

    // Naming the handle through a reference avoids the compiler's warning about a self-move.
    auto& self = other;
    other = std::move(self);  // moving onto itself keeps the handle
    EXPECT_EQ(g_closed, std::vector<int>{5});
    EXPECT_EQ(other.get(), 4);
}

TEST_F(UniqueHandleTest, ReleaseGivesUpOwnership) {
    int released = 0;
    {
        Handle handle(9);
        // Returns 9 and empties the handle, so the destructor at the end of the block closes
        // nothing.
        released = handle.release();
        EXPECT_FALSE(handle);
    }
    EXPECT_EQ(released, 9);
    EXPECT_TRUE(g_closed.empty());
}

TEST_F(UniqueHandleTest, ResetClosesTheOldValueAndKeepsTheNew) {
    Handle handle(1);
    handle.reset(2);
    EXPECT_EQ(g_closed, std::vector<int>{1});
    EXPECT_EQ(handle.get(), 2);
}

TEST_F(UniqueHandleTest, OutClosesFirstAndReceivesTheNewValue) {
    // out() closes 6 and then exposes the storage, so a function that writes its result through a
    // pointer can't overwrite a value still held.
    Handle handle(6);
    *handle.out() = 8;
    EXPECT_EQ(g_closed, std::vector<int>{6});
    EXPECT_EQ(handle.get(), 8);
}

TEST_F(UniqueHandleTest, PointerHandlesTreatNullAsEmpty) {
    // Static because a local class can't use the automatic variables of the function around it.
    static int closes = 0;
    struct CountClose {
        void operator()(int*) const noexcept { ++closes; }
    };
    int target = 0;
    { qbx::UniqueHandle<int*, CountClose> none; }
    { qbx::UniqueHandle<int*, CountClose> one(&target); }
    EXPECT_EQ(closes, 1);
}

// F_GETFD only reads the descriptor's flags. Just EBADF means closed; a failure of another kind
// still counts as open.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

TEST(UniqueFdTest, ClosesTheDescriptor) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    qbx::UniqueFd writeEnd(ends[1]);
    {
        qbx::UniqueFd readEnd(ends[0]);
        EXPECT_TRUE(IsOpen(ends[0]));
    }
    EXPECT_FALSE(IsOpen(ends[0]));
    // Closes at once and reports the outcome, which a destructor can't do, and leaves the handle
    // empty.
    EXPECT_TRUE(qbx::CloseChecked(writeEnd));
    EXPECT_FALSE(writeEnd);
    EXPECT_FALSE(IsOpen(ends[1]));
    EXPECT_TRUE(qbx::CloseChecked(writeEnd));  // nothing held: nothing to fail
}

}  // namespace
