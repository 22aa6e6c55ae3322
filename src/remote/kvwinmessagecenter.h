#pragma once
// A private message queue for the owner's user-interface thread: any thread posts a
// numbered message, the owner's thread delivers it to the handler registered for that
// number or else to OnMessage. The handler table doubles as a small state machine.

#include "remote/kvwincomponent.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace korvane {

class TKvWinMessageCenter : public TKvWinComponent {
public:
    using Handler = std::function<void(KvMessage&)>;

    // User ids sit above the window system's own message numbers.
    static constexpr uint32_t kFirstUserMessage = 0x400;
    // The lowest id whose message number would not fit in 32 bits.
    static constexpr uint32_t kIdLimit = 0xFFFFFC00;

    using TKvWinComponent::TKvWinComponent;

    // Any thread. Raises "Message ID too large. ..." for an id of kIdLimit or more.
    // False when the message could not be queued; the payload then stays with the caller.
    bool Post(uint32_t id, uint32_t wparam, uint32_t lparam);
    bool Post(uint32_t id, uint32_t wparam, uint32_t lparam, std::any&& payload);

    // Owner thread: delivers at once and returns the handler's result.
    int32_t Send(uint32_t id, uint32_t wparam, uint32_t lparam, std::any&& payload = {});

    // Owner thread: the handler table.
    void RegisterHandler(uint32_t id, Handler handler);
    void UnregisterHandler(uint32_t id);
    void ClearRegistry();

    // The table as a state machine whose states are ids.
    void AddState(uint32_t id, Handler handler) { RegisterHandler(id, std::move(handler)); }
    void RemoveState(uint32_t id) { UnregisterHandler(id); }
    // Posts id and makes the state after it current; returns that state, or empty when
    // id was the last. Raises "Invalid machine state!" when id has no handler.
    std::optional<uint32_t> NextState(uint32_t id);
    // NextState of the current state.
    std::optional<uint32_t> NextState();
    // The lowest registered id becomes current.
    void Reset();
    std::optional<uint32_t> CurrentState() const { return m_current; }

    // Called for delivered messages without a handler.
    Handler OnMessage;

protected:
    void WindowProc(KvMessage& message) override;

private:
    static uint32_t MessageNumber(uint32_t id);

    std::map<uint32_t, Handler> m_handlers;  // keyed by id
    std::optional<uint32_t> m_current;
};

}  // namespace korvane
