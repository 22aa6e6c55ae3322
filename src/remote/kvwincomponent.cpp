/*
 * A thread-safe message queue: any thread adds entries under m_mutex, and the owner thread drains
 * them through DeliverPending into the virtual WindowProc. PostMessage queues and returns at once.
 * SendMessage either calls WindowProc directly on the owner thread, or queues an entry carrying a
 * promise and blocks on its future. That future is settled by DeliverPending,
 * RefuseCrossThreadSends or Close. The waker sits in a shared_ptr so that it can be copied out
 * under the lock and called after the lock is released.
 */
#include "remote/kvwincomponent.h"

#include <utility>

namespace korvane {

// m_owner is captured here, so the constructing thread is the one IsOwnerThread recognizes and the
// one on which SendMessage runs handlers inline.
TKvWinComponent::TKvWinComponent(std::size_t queueLimit)
    : m_queueLimit(queueLimit), m_owner(std::this_thread::get_id()) {}

TKvWinComponent::~TKvWinComponent() {
    Close();
}

void TKvWinComponent::SetWaker(Waker waker) {
    std::shared_ptr<Waker> current;
    {
        std::lock_guard lock(m_mutex);
        // An empty waker clears m_waker, so later posts wake nobody until a new one is set.
        m_waker = waker ? std::make_shared<Waker>(std::move(waker)) : nullptr;
        if (!m_queue.empty()) {
            current = m_waker;
        }
    }
    // Messages posted before the waker existed must not wait for the next post.
    if (current) {
        (*current)();
    }
}

bool TKvWinComponent::Enqueue(Entry&& entry) {
    std::shared_ptr<Waker> waker;
    {
        std::lock_guard lock(m_mutex);
        // With the default limit of 10000, the 10001st message still pending is refused, whether
        // posted or sent.
        if (m_closed || m_queue.size() >= m_queueLimit) {
            return false;
        }
        // Only entries with a Reply (cross-thread sends) are refused here; plain posts still get
        // through while sends are refused.
        if (entry.Reply && m_refuseSends) {
            return false;
        }
        // The waker fires only when the queue turns from empty to non-empty: three posts before
        // the owner drains wake it once, which works because DeliverPending takes the whole queue.
        if (m_queue.empty()) {
            waker = m_waker;
        }
        m_queue.push_back(std::move(entry));
    }
    // Outside the lock: a waker that drains at once must not deadlock.
    if (waker) {
        (*waker)();
    }
    return true;
}

bool TKvWinComponent::PostMessage(uint32_t msg, uint32_t wparam, uint32_t lparam,
                                  std::any&& payload) {
    Entry entry;
    entry.Message.Msg = msg;
    entry.Message.WParam = wparam;
    entry.Message.LParam = lparam;
    entry.Message.Payload = std::move(payload);
    // Enqueue moves from entry only when it accepts it, so on refusal entry.Message.Payload still
    // holds the payload for the caller.
    if (Enqueue(std::move(entry))) {
        return true;
    }
    // Refused: hand the payload back, as the caller still owns it.
    payload = std::move(entry.Message.Payload);
    return false;
}

std::optional<int32_t> TKvWinComponent::SendMessage(uint32_t msg, uint32_t wparam, uint32_t lparam,
                                                    std::any&& payload) {
    // On the owner thread, queuing and then waiting would block forever, because only this thread
    // drains; the handler therefore runs inline, without the closed, refused or full checks of
    // Enqueue.
    if (IsOwnerThread()) {
        KvMessage message{msg, wparam, lparam, 0, std::move(payload)};
        WindowProc(message);
        return message.Result;
    }
    Entry entry;
    entry.Message.Msg = msg;
    entry.Message.WParam = wparam;
    entry.Message.LParam = lparam;
    entry.Message.Payload = std::move(payload);
    entry.Reply = std::make_shared<std::promise<std::optional<int32_t>>>();
    std::future<std::optional<int32_t>> reply = entry.Reply->get_future();
    if (!Enqueue(std::move(entry))) {
        payload = std::move(entry.Message.Payload);
        return std::nullopt;
    }
    // Blocks until the owner delivers the entry or drops it; a drop yields nullopt.
    return reply.get();
}

std::size_t TKvWinComponent::DeliverPending() {
    std::deque<Entry> batch;
    {
        std::lock_guard lock(m_mutex);
        // Swapping takes the whole queue at once, so messages that handlers post during delivery
        // land in the fresh m_queue and wait for the next call.
        batch.swap(m_queue);
    }
    std::size_t delivered = 0;
    while (!batch.empty()) {
        Entry entry = std::move(batch.front());
        batch.pop_front();
        try {
            WindowProc(entry.Message);
        } catch (...) {
            // The sender of the message whose handler threw is released with an empty result.
            if (entry.Reply) {
                entry.Reply->set_value(std::nullopt);
            }
            // The exception goes to the owner's message loop; the rest of the batch stays
            // queued ahead of anything posted meanwhile.
            std::shared_ptr<Waker> waker;
            {
                std::lock_guard lock(m_mutex);
                if (!batch.empty() && !m_closed) {
                    waker = m_waker;
                    while (!batch.empty()) {
                        // Pushing to the front from the back keeps the order: leftover [B, C] with
                        // newly posted [D] becomes [B, C, D].
                        m_queue.push_front(std::move(batch.back()));
                        batch.pop_back();
                    }
                }
            }
            // Entries remain in batch here only when the component was closed; their senders are
            // released empty.
            for (Entry& dropped : batch) {
                if (dropped.Reply) {
                    dropped.Reply->set_value(std::nullopt);
                }
            }
            // The owner is woken again, because the re-queued entries may not have turned the
            // queue from empty.
            if (waker) {
                (*waker)();
            }
            throw;
        }
        // WindowProc sets message.Result; that value reaches the waiting sender.
        if (entry.Reply) {
            entry.Reply->set_value(entry.Message.Result);
        }
        ++delivered;
    }
    return delivered;
}

std::size_t TKvWinComponent::PendingCount() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

// Called with m_mutex held; entries without a Reply stay queued.
void TKvWinComponent::ReleaseSendersLocked() {
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->Reply) {
            it->Reply->set_value(std::nullopt);
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
}

void TKvWinComponent::RefuseCrossThreadSends(bool refuse) {
    std::lock_guard lock(m_mutex);
    m_refuseSends = refuse;
    // Lifting the refusal releases nothing and re-queues nothing; later sends are simply accepted
    // again.
    if (refuse) {
        ReleaseSendersLocked();
    }
}

void TKvWinComponent::Close() {
    std::deque<Entry> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        ReleaseSendersLocked();
        // The dropped entries are moved into a local deque, so their payloads are destroyed after
        // the lock is released.
        dropped.swap(m_queue);
    }
    // Payloads are freed here, outside the lock.
}

}  // namespace korvane
