/*
 * Tests the message center, which queues posted messages and runs them on its owner through
 * DeliverPending. A handler registered for the id gets the message first, and OnMessage gets the
 * rest. Send runs a message at once and returns its Result. A second mechanism of numbered states
 * runs in ascending id order through Reset, NextState and CurrentState. Posts from other threads
 * wake the owner through the waker set with SetWaker. TKvWinComponent builds on this: a
 * cross-thread SendMessage waits until the owner delivers it.
 */
#include "remote/kvwinmessagecenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "remotetestsupport.h"

namespace korvane {
namespace {

using test::TestWaker;

// A payload that tells whether it was freed.
struct Tracked {
    // Its weak_ptr watcher shows whether the payload holding it was destroyed.
    std::shared_ptr<int> Token;
};

TEST(TKvWinMessageCenter, DeliversToTheHandlerBeforeOnMessage) {
    TKvWinMessageCenter center;
    std::vector<uint32_t> handled;
    std::vector<KvMessage> unhandled;
    // A handler registered for id 7 takes that id away from OnMessage.
    center.RegisterHandler(7, [&](KvMessage& m) { handled.push_back(m.Msg); });
    center.OnMessage = [&](KvMessage& m) { unhandled.push_back(std::move(m)); };

    EXPECT_TRUE(center.Post(7, 1, 2));
    EXPECT_TRUE(center.Post(8, 0xA5A5, 3));
    EXPECT_TRUE(handled.empty()) << "posting must not deliver";
    // Post only queues, and DeliverPending runs the queue and returns how many messages it
    // delivered.
    EXPECT_EQ(center.DeliverPending(), 2u);

    EXPECT_EQ(handled, std::vector<uint32_t>{7});
    ASSERT_EQ(unhandled.size(), 1u);
    EXPECT_EQ(unhandled[0].Msg, 8u);
    EXPECT_EQ(unhandled[0].WParam, 0xA5A5u);
    EXPECT_EQ(unhandled[0].LParam, 3u);

    center.UnregisterHandler(7);
    center.Post(7, 0, 0);
    center.DeliverPending();
    EXPECT_EQ(unhandled.size(), 2u) << "without its handler, 7 goes to OnMessage";
    center.RegisterHandler(9, [&](KvMessage&) { handled.push_back(9); });
    // ClearRegistry drops every handler, so id 9 goes to OnMessage.
    center.ClearRegistry();
    center.Post(9, 0, 0);
    center.DeliverPending();
    EXPECT_EQ(handled.size(), 1u);
    EXPECT_EQ(unhandled.size(), 3u);
}

TEST(TKvWinMessageCenter, DropsUnhandledMessagesAndFreesTheirPayload) {
    TKvWinMessageCenter center;
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watch = token;
    EXPECT_TRUE(center.Post(7, 0, 1, Tracked{std::move(token)}));
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(center.DeliverPending(), 1u);
    // With no handler and no OnMessage the message is dropped, and its payload is freed during
    // delivery.
    EXPECT_TRUE(watch.expired());

    // Still queued when the component goes: freed with it.
    auto late = std::make_shared<int>(2);
    watch = late;
    {
        TKvWinMessageCenter gone;
        gone.Post(1, 0, 1, Tracked{std::move(late)});
    }
    EXPECT_TRUE(watch.expired());
}

TEST(TKvWinMessageCenter, ReceiverTakesOwnershipOfThePayload) {
    TKvWinMessageCenter center;
    std::string path;
    center.OnMessage = [&](KvMessage& m) {
        // Taking the payload by reference lets the receiver move the string out.
        path = std::move(std::any_cast<std::string&>(m.Payload));
    };
    center.Post(23130, 0, 1, std::string("/data/run7.bdd"));
    center.DeliverPending();
    EXPECT_EQ(path, "/data/run7.bdd");
}

TEST(TKvWinMessageCenter, RefusedPostLeavesThePayloadWithTheCaller) {
    // A queue limit of 2 makes the third Post fail.
    TKvWinMessageCenter center(/*queueLimit=*/2);
    EXPECT_TRUE(center.Post(1, 0, 0));
    EXPECT_TRUE(center.Post(1, 0, 0));
    std::any payload = std::string("kept");
    EXPECT_FALSE(center.Post(1, 0, 1, std::move(payload)));
    // A refused Post leaves the moved-from any untouched, so the caller still owns its value.
    EXPECT_EQ(std::any_cast<std::string>(payload), "kept");

    center.DeliverPending();
    // After Close every Post is refused in the same way.
    center.Close();
    payload = std::string("after close");
    EXPECT_FALSE(center.Post(1, 0, 1, std::move(payload)));
    EXPECT_EQ(std::any_cast<std::string>(payload), "after close");
}

TEST(TKvWinMessageCenter, IdsThatWouldOverflowAreRefused) {
    TKvWinMessageCenter center;
    std::vector<uint32_t> seen;
    center.OnMessage = [&](KvMessage& m) { seen.push_back(m.Msg); };
    for (uint32_t id : {0xFFFFFC00u, 0xFFFFFFFFu}) {
        try {
            center.Post(id, 0, 0);
            ADD_FAILURE() << "Post accepted " << id;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(),
                         "Message ID too large. Try one of the 4 billion other values...");
        }
        // Send throws for the same ids, as std::out_of_range.
        EXPECT_THROW(center.Send(id, 0, 0), std::out_of_range);
    }
    EXPECT_EQ(center.PendingCount(), 0u);
    // 0xFFFFFBFF, one below the first refused id, is accepted, and 0 is valid too.
    EXPECT_TRUE(center.Post(0xFFFFFBFF, 0, 0));
    EXPECT_TRUE(center.Post(0, 0, 0));
    center.DeliverPending();
    EXPECT_EQ(seen, (std::vector<uint32_t>{0xFFFFFBFF, 0}));
}

TEST(TKvWinMessageCenter, SendDeliversAtOnceAndReturnsTheResult) {
    TKvWinMessageCenter center;
    center.RegisterHandler(
        5, [](KvMessage& m) { m.Result = static_cast<int32_t>(m.WParam + m.LParam); });
    // Send bypasses the queue, so message 6 stays queued while 5 is answered.
    center.Post(6, 0, 0);  // queued messages are not overtaken by delivery of others
    EXPECT_EQ(center.Send(5, 40, 2), 42);
    // With no receiver, Result keeps 0.
    EXPECT_EQ(center.Send(6, 1, 1), 0) << "no handler, no OnMessage";
    EXPECT_EQ(center.PendingCount(), 1u);
}

TEST(TKvWinMessageCenter, StatesRunInAscendingIdOrder) {
    TKvWinMessageCenter center;
    std::vector<uint32_t> ran;
    for (uint32_t id : {3u, 1u, 2u}) {
        // States are registered out of order, yet they run sorted.
        center.AddState(id, [&](KvMessage& m) { ran.push_back(m.Msg); });
    }
    center.Reset();
    EXPECT_EQ(center.NextState(), std::optional<uint32_t>(2));
    EXPECT_EQ(center.NextState(), std::optional<uint32_t>(3));
    EXPECT_EQ(center.NextState(), std::nullopt);
    center.DeliverPending();
    EXPECT_EQ(ran, (std::vector<uint32_t>{1, 2, 3}));

    // Past the last state, and states without handler, are refused without moving.
    try {
        center.NextState();
        ADD_FAILURE() << "NextState past the last state";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid machine state!");
    }
    center.Reset();
    // Asking for an unregistered state throws std::logic_error and leaves the current state where
    // it was.
    EXPECT_THROW(center.NextState(9), std::logic_error);
    EXPECT_EQ(center.CurrentState(), std::optional<uint32_t>(1));
    center.RemoveState(1);
    EXPECT_THROW(center.NextState(), std::logic_error);
    // Refused state changes queue nothing.
    EXPECT_EQ(center.PendingCount(), 0u);

    // States may chain to the next one themselves.
    ran.clear();
    for (uint32_t id : {1u, 2u, 3u}) {
        center.AddState(id, [&](KvMessage& m) {
            ran.push_back(m.Msg);
            if (center.CurrentState()) {
                center.NextState();
            }
        });
    }
    center.Reset();
    center.NextState();
    // Delivery repeats until a pass delivers nothing, so states queued by handlers during a pass
    // still run.
    while (center.DeliverPending() != 0) {
    }
    EXPECT_EQ(ran, (std::vector<uint32_t>{1, 2, 3}));
}

// Posts from many threads wake the owner, which delivers each thread's messages in the
// order they were posted.
TEST(TKvWinMessageCenter, PostsFromOtherThreadsArriveInOrder) {
    TKvWinMessageCenter center;
    TestWaker waker;
    center.SetWaker(waker.Waker());
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::vector<uint32_t>> received(kThreads);
    // WParam carries the thread index and LParam the sequence number within that thread.
    center.OnMessage = [&](KvMessage& m) { received[m.WParam].push_back(m.LParam); };

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&center, t] {
            for (int i = 0; i < kEach; ++i) {
                // Post can refuse, so each poster retries until its message is queued.
                while (!center.Post(100, t, i)) {
                    std::this_thread::yield();
                }
            }
        });
    }
    auto total = [&] {
        std::size_t n = 0;
        for (auto& r : received)
            n += r.size();
        return n;
    };
    // The owner thread delivers each time it is woken, until all 2000 messages have arrived.
    EXPECT_TRUE(waker.DeliverUntil([&] { return center.DeliverPending(); },
                                   [&] { return total() == kThreads * kEach; }));
    for (auto& p : posters)
        p.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(received[t].size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) {
            ASSERT_EQ(received[t][i], static_cast<uint32_t>(i)) << "thread " << t;
        }
    }
}

TEST(TKvWinMessageCenter, WakerSetLateStillWakesForQueuedMessages) {
    TKvWinMessageCenter center;
    center.Post(1, 0, 0);
    int wakes = 0;
    // Setting a waker while messages are already queued wakes at once.
    center.SetWaker([&] { ++wakes; });
    EXPECT_EQ(wakes, 1);
    center.Post(1, 0, 0);
    // Only a post into an empty queue wakes, so a second wake comes after the queue was drained.
    EXPECT_EQ(wakes, 1) << "the queue was not empty: one wake covers both";
    center.DeliverPending();
    center.Post(1, 0, 0);
    EXPECT_EQ(wakes, 2);
}

TEST(TKvWinMessageCenter, HandlerExceptionKeepsTheRestQueued) {
    TKvWinMessageCenter center;
    std::vector<uint32_t> seen;
    center.OnMessage = [&](KvMessage& m) {
        if (m.Msg == 2) {
            throw std::runtime_error("boom");
        }
        seen.push_back(m.Msg);
    };
    for (uint32_t id : {1u, 2u, 3u})
        center.Post(id, 0, 0);
    // The exception from message 2 leaves DeliverPending; 2 is not retried, and 3 stays queued for
    // the next pass.
    EXPECT_THROW(center.DeliverPending(), std::runtime_error);
    center.Post(4, 0, 0);
    center.DeliverPending();
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 3, 4}));
}

// The synchronous hand-over the mail slot reader uses.
class Echo : public TKvWinComponent {
protected:
    // Doubles WParam, so 21 gives 42 and 5 gives 10.
    void WindowProc(KvMessage& m) override { m.Result = static_cast<int32_t>(m.WParam * 2); }
};

TEST(TKvWinComponent, CrossThreadSendWaitsForTheOwner) {
    Echo echo;
    TestWaker waker;
    echo.SetWaker(waker.Waker());
    std::optional<int32_t> result;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        // Blocks this thread until the owner's DeliverPending has run the message, then returns
        // its Result.
        result = echo.SendMessage(2000, 21, 0, {});
        done = true;
    });
    EXPECT_TRUE(
        waker.DeliverUntil([&] { return echo.DeliverPending(); }, [&] { return done.load(); }));
    sender.join();
    EXPECT_EQ(result, std::optional<int32_t>(42));

    // An owner that is about to join the sender releases it instead of deadlocking.
    done = false;
    std::thread blocked([&] {
        result = echo.SendMessage(2000, 1, 0, {});
        done = true;
    });
    // Waits until the blocked send has been queued before refusing.
    while (echo.PendingCount() == 0) {
        std::this_thread::yield();
    }
    // Refusal releases the waiting sender with nullopt, so the join below cannot hang.
    echo.RefuseCrossThreadSends(true);
    blocked.join();
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(echo.SendMessage(2000, 5, 0, {}), std::optional<int32_t>(10))
        << "the owner's own sends are never refused";
}

}  // namespace
}  // namespace korvane
