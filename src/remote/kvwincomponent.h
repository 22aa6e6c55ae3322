#pragma once
// A component with a private message queue that is delivered on its owner's thread
// (the user-interface thread): any thread posts, the owner drains. The GUI fills in the
// waker so that a post makes it drain; tests drain on their own thread.

#include <any>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace korvane {

// One message as handlers see it. Payload owns whatever travels with the message (a
// plot path, a mail slot message); a message dropped anywhere frees it with itself.
struct KvMessage {
    uint32_t Msg = 0;
    uint32_t WParam = 0;
    uint32_t LParam = 0;
    int32_t Result = 0;
    std::any Payload;
};

class TKvWinComponent {
public:
    // Called from the posting thread whenever the queue turns non-empty; the owner then
    // calls DeliverPending on its own thread. Must be safe to call from any thread.
    using Waker = std::function<void()>;

    // Windows' own limit on a thread's posted messages; a flood beyond it is refused.
    static constexpr std::size_t kDefaultQueueLimit = 10000;

    explicit TKvWinComponent(std::size_t queueLimit = kDefaultQueueLimit);
    virtual ~TKvWinComponent();
    TKvWinComponent(const TKvWinComponent&) = delete;
    TKvWinComponent& operator=(const TKvWinComponent&) = delete;

    void SetWaker(Waker waker);

    // Owner thread: delivers the messages queued before the call, first posted first.
    // Messages posted by the handlers meanwhile wait for the next call. Returns the count.
    std::size_t DeliverPending();
    std::size_t PendingCount() const;

    // Any thread: queues the message and returns at once. False when the queue is full
    // or the component is closed; payload then stays with the caller.
    bool PostMessage(uint32_t msg, uint32_t wparam, uint32_t lparam, std::any&& payload);

    // Delivers the message and returns its result. On the owner thread the handler runs
    // at once; from another thread the message is queued and the caller waits until the
    // owner has handled it. Empty when it was not delivered (closed, refused, full).
    std::optional<int32_t> SendMessage(uint32_t msg, uint32_t wparam, uint32_t lparam,
                                       std::any&& payload);

    // While refused, cross-thread SendMessage returns empty at once, and senders already
    // waiting are released: an owner about to join a sending thread uses it so that the
    // thread cannot block on the owner it is waiting for.
    void RefuseCrossThreadSends(bool refuse);

    // The end of the component's window: queued messages are dropped with their payloads,
    // waiting senders are released, later posts fail.
    void Close();

    bool IsOwnerThread() const { return std::this_thread::get_id() == m_owner; }

protected:
    // Every delivered message comes here, on the owner thread.
    virtual void WindowProc(KvMessage& message) = 0;

private:
    struct Entry {
        KvMessage Message;
        // Set for cross-thread sends: receives the result, or empty when dropped.
        std::shared_ptr<std::promise<std::optional<int32_t>>> Reply;
    };

    bool Enqueue(Entry&& entry);
    void ReleaseSendersLocked();

    const std::size_t m_queueLimit;
    const std::thread::id m_owner;
    mutable std::mutex m_mutex;
    std::deque<Entry> m_queue;
    std::shared_ptr<Waker> m_waker;
    bool m_closed = false;
    bool m_refuseSends = false;
};

}  // namespace korvane
