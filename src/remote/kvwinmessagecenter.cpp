/*
 * Maps message-center ids onto the base queue's message numbers by adding kFirstUserMessage, and
 * on delivery subtracts it again to find a handler in an ordered map. Because the map is ordered
 * by id, the state machine steps through the registered ids in ascending order, with m_current
 * holding the next id to post.
 */
#include "remote/kvwinmessagecenter.h"

#include <stdexcept>
#include <utility>

namespace korvane {

namespace {
const char* const kIdTooLarge = "Message ID too large. Try one of the 4 billion other values...";
const char* const kInvalidState = "Invalid machine state!";
}  // namespace

// For example, id 5 becomes message number 0x405; kIdLimit itself would need 0x100000000, which
// does not fit in 32 bits.
uint32_t TKvWinMessageCenter::MessageNumber(uint32_t id) {
    if (id >= kIdLimit) {
        throw std::out_of_range(kIdTooLarge);
    }
    return id + kFirstUserMessage;
}

bool TKvWinMessageCenter::Post(uint32_t id, uint32_t wparam, uint32_t lparam) {
    std::any none;
    return Post(id, wparam, lparam, std::move(none));
}

bool TKvWinMessageCenter::Post(uint32_t id, uint32_t wparam, uint32_t lparam, std::any&& payload) {
    return PostMessage(MessageNumber(id), wparam, lparam, std::move(payload));
}

int32_t TKvWinMessageCenter::Send(uint32_t id, uint32_t wparam, uint32_t lparam,
                                  std::any&& payload) {
    // A message that was not delivered returns 0, which cannot be told apart from a handler that
    // set Result to 0.
    return SendMessage(MessageNumber(id), wparam, lparam, std::move(payload)).value_or(0);
}

void TKvWinMessageCenter::RegisterHandler(uint32_t id, Handler handler) {
    m_handlers[id] = std::move(handler);
}

void TKvWinMessageCenter::UnregisterHandler(uint32_t id) {
    m_handlers.erase(id);
}

void TKvWinMessageCenter::ClearRegistry() {
    m_handlers.clear();
}

// The handler of id does not run here; it runs later, when the posted message is delivered. With
// states 1, 3 and 7, NextState(3) posts 3 and makes 7 current, and NextState(7) posts 7 and leaves
// no current state.
std::optional<uint32_t> TKvWinMessageCenter::NextState(uint32_t id) {
    auto it = m_handlers.find(id);
    if (it == m_handlers.end()) {
        throw std::logic_error(kInvalidState);
    }
    Post(id, 0, 0);
    ++it;
    m_current = it == m_handlers.end() ? std::nullopt : std::optional<uint32_t>(it->first);
    return m_current;
}

std::optional<uint32_t> TKvWinMessageCenter::NextState() {
    // After the last state, m_current is empty, so this raises until Reset.
    if (!m_current) {
        throw std::logic_error(kInvalidState);
    }
    return NextState(*m_current);
}

void TKvWinMessageCenter::Reset() {
    m_current =
        m_handlers.empty() ? std::nullopt : std::optional<uint32_t>(m_handlers.begin()->first);
}

void TKvWinMessageCenter::WindowProc(KvMessage& message) {
    // The window system's own messages are not ours to handle.
    if (message.Msg < kFirstUserMessage) {
        return;
    }
    // Msg is rewritten to the id, so handlers and OnMessage see their own id rather than the
    // queue's number.
    const uint32_t id = message.Msg - kFirstUserMessage;
    auto it = m_handlers.find(id);
    if (it != m_handlers.end()) {
        message.Msg = id;
        // A copy: the handler may unregister itself.
        Handler handler = it->second;
        handler(message);
    } else if (OnMessage) {
        message.Msg = id;
        OnMessage(message);
    }
}

}  // namespace korvane
