/*
 * Checks the per-procedure store of named, typed slots. A slot is built on the first request for
 * its key and found again by later ones, each context keeping its own set even when two share a
 * procedure name. Slots are destroyed with their context, newest first, or singly on release,
 * which a shared log of destructions makes visible.
 */
#include "platform/files/thread_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using norvala::files::ThreadContext;

namespace {

// Notes its destruction in a shared log, so the order can be checked.
struct Tracked {
    Tracked(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    ~Tracked() { log->push_back(name); }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    std::vector<std::string>* log;
    std::string name;
};

TEST(ThreadContext, DistinctIdsAndOwnSlots) {
    // Counted relative to what is already alive, so contexts held elsewhere do not disturb the
    // check.
    std::size_t before = ThreadContext::liveCount();
    ThreadContext a("Gragd"), b("Gragd");
    EXPECT_EQ(ThreadContext::liveCount(), before + 2);
    EXPECT_NE(a.id(), b.id());
    EXPECT_EQ(a.procedure(), "Gragd");

    // Two copies of one list keep separate buffers of the same file.
    a.slot<std::string>("GRAGD") = "Россия";
    EXPECT_FALSE(b.has("GRAGD"));
    b.slot<std::string>("GRAGD", "Беларусь");
    EXPECT_EQ(*a.find<std::string>("GRAGD"), "Россия");
    EXPECT_EQ(*b.find<std::string>("GRAGD"), "Беларусь");
    // The arguments only count on first use.
    EXPECT_EQ(a.slot<std::string>("GRAGD", "ignored"), "Россия");
    EXPECT_EQ(a.find<std::string>("KARTA"), nullptr);
}

TEST(ThreadContext, WrongTypeIsRefused) {
    ThreadContext c;
    c.slot<int>("KARTA") = 5;
    EXPECT_THROW(c.slot<std::string>("KARTA"), std::logic_error);
    EXPECT_THROW(c.find<double>("KARTA"), std::logic_error);
    EXPECT_EQ(*c.find<int>("KARTA"), 5);
}

TEST(ThreadContext, SlotsDieNewestFirstAndOnRelease) {
    // Declared outside the block below because the slots still write to it while their context is
    // being destroyed.
    std::vector<std::string> log;
    std::size_t before = ThreadContext::liveCount();
    {
        ThreadContext c("Karta");
        c.slot<Tracked>("KARTA", &log, "KARTA");
        c.slot<Tracked>("TRUD", &log, "TRUD");
        c.slot<Tracked>("RABOTA", &log, "RABOTA");
        EXPECT_EQ(c.keys(), (std::vector<std::string>{"KARTA", "TRUD", "RABOTA"}));
        c.release("TRUD");
        EXPECT_EQ(log, std::vector<std::string>{"TRUD"});
        EXPECT_FALSE(c.has("TRUD"));
        // Releasing a key that was never used does nothing: KARTA and RABOTA remain.
        c.release("NONE");
        EXPECT_EQ(c.size(), 2u);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"TRUD", "RABOTA", "KARTA"}));
    EXPECT_EQ(ThreadContext::liveCount(), before);
}

}  // namespace
