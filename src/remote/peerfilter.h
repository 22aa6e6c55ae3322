#pragma once
// Which peers may talk to the command server: the addresses and networks the person
// lists (IPv4 and IPv6); without a list, programs on this machine only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class PeerFilter {
public:
    // Entries separated by blanks or commas: "192.168.1.20", "10.0.0.0/8", "::1",
    // "fd00::/8". An entry that is no address or network is left out and added to
    // rejected, so that the caller can say so.
    static PeerFilter Parse(std::string_view text, std::vector<std::string>* rejected = nullptr);

    // Whether a peer may connect. peer is its address as text; an IPv4 peer seen through
    // an IPv6 socket ("::ffff:10.1.2.3") counts as IPv4. Without entries only this
    // machine may: loopback peers, and peers whose address is the connection's own local
    // address (a program here connecting to one of this machine's addresses).
    bool Allows(std::string_view peer, std::string_view local = {}) const;

    bool Empty() const { return m_networks.empty(); }
    // The entries as understood, separated by blanks ("10.0.0.0/8 ::1/128").
    std::string Text() const;

private:
    struct Network {
        std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first 4
        bool v4 = false;
        int prefix = 0;
    };

    static bool Contains(const Network& network, const Network& address);

    std::vector<Network> m_networks;
};

}  // namespace korvane
