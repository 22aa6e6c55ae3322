/*
 * Parses a list of allowed addresses into Network entries (address bytes, family flag, prefix
 * length) and checks peer addresses against them by comparing prefixes. Parsing and checking both
 * go through ParseAddress, which folds IPv4-mapped IPv6 addresses onto IPv4, so either form of a
 * peer matches an IPv4 entry. An empty list falls back to a loopback filter plus the connection's
 * own local address.
 */
#include "remote/peerfilter.h"

#define ASIO_STANDALONE
#define ASIO_NO_DEPRECATED
#include <asio/ip/address.hpp>

#include <algorithm>
#include <charconv>
#include <optional>

namespace korvane {

namespace {

struct Parsed {
    std::array<std::uint8_t, 16> bytes{};
    bool v4 = false;
};

// An address in text form; an IPv4 address mapped into IPv6 comes back as IPv4.
std::optional<Parsed> ParseAddress(std::string_view text) {
    asio::error_code error;
    // The error_code overload reports bad text through error instead of throwing.
    const asio::ip::address address = asio::ip::make_address(std::string(text), error);
    if (error) {
        return std::nullopt;
    }
    Parsed parsed;
    if (address.is_v6() && !address.to_v6().is_v4_mapped()) {
        parsed.bytes = address.to_v6().to_bytes();
        return parsed;
    }
    const asio::ip::address_v4 v4 =
        address.is_v4() ? address.to_v4()
                        : asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    const auto bytes = v4.to_bytes();
    std::copy(bytes.begin(), bytes.end(), parsed.bytes.begin());
    parsed.v4 = true;
    return parsed;
}

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r';
}

}  // namespace

PeerFilter PeerFilter::Parse(std::string_view text, std::vector<std::string>* rejected) {
    PeerFilter filter;
    std::size_t at = 0;
    // Runs of separators are skipped, so "a,, b" yields two entries and never an empty one.
    while (at < text.size()) {
        if (IsSeparator(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !IsSeparator(text[end])) {
            ++end;
        }
        const std::string_view entry = text.substr(at, end - at);
        at = end;

        const std::size_t slash = entry.find('/');
        // Without a slash, substr(0, npos) takes the whole entry as the address.
        const std::optional<Parsed> address = ParseAddress(entry.substr(0, slash));
        Network network;
        bool good = address.has_value();
        if (good) {
            network.bytes = address->bytes;
            network.v4 = address->v4;
            const int bits = network.v4 ? 32 : 128;
            network.prefix = bits;
            if (slash != std::string_view::npos) {
                const std::string_view digits = entry.substr(slash + 1);
                const auto [rest, failure] =
                    std::from_chars(digits.data(), digits.data() + digits.size(), network.prefix);
                good = failure == std::errc() && rest == digits.data() + digits.size() &&
                       !digits.empty() && network.prefix >= 0 && network.prefix <= bits;
            }
        }
        if (good) {
            filter.m_networks.push_back(network);
        } else if (rejected != nullptr) {
            rejected->emplace_back(entry);
        }
    }
    return filter;
}

bool PeerFilter::Contains(const Network& network, const Network& address) {
    if (network.v4 != address.v4) {
        return false;
    }
    const int whole = network.prefix / 8;
    if (!std::equal(network.bytes.begin(), network.bytes.begin() + whole, address.bytes.begin())) {
        return false;
    }
    const int rest = network.prefix % 8;
    if (rest == 0) {
        return true;
    }
    // 0xFF << 4 is 0xFF0; the cast keeps 0xF0.
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
    return (network.bytes[static_cast<std::size_t>(whole)] & mask) ==
           (address.bytes[static_cast<std::size_t>(whole)] & mask);
}

bool PeerFilter::Allows(std::string_view peer, std::string_view local) const {
    const std::optional<Parsed> parsed = ParseAddress(peer);
    if (!parsed) {
        return false;
    }
    Network address;
    address.bytes = parsed->bytes;
    address.v4 = parsed->v4;
    if (m_networks.empty()) {
        // Built once on first use; it has entries, so this nested Allows call never reaches this
        // branch again.
        static const PeerFilter loopback = Parse("127.0.0.0/8 ::1");
        if (loopback.Allows(peer)) {
            return true;
        }
        const std::optional<Parsed> own = ParseAddress(local);
        // An empty or unparsable local address allows nothing beyond loopback; otherwise the match
        // is exact, because unused bytes are zero in both.
        return own && own->v4 == parsed->v4 && own->bytes == parsed->bytes;
    }
    return std::any_of(m_networks.begin(), m_networks.end(),
                       [&](const Network& network) { return Contains(network, address); });
}

std::string PeerFilter::Text() const {
    std::string text;
    for (const Network& network : m_networks) {
        std::string address;
        if (network.v4) {
            asio::ip::address_v4::bytes_type bytes{};
            std::copy_n(network.bytes.begin(), bytes.size(), bytes.begin());
            address = asio::ip::address_v4(bytes).to_string();
        } else {
            address = asio::ip::address_v6(network.bytes).to_string();
        }
        if (!text.empty()) {
            text += ' ';
        }
        text += address + "/" + std::to_string(network.prefix);
    }
    return text;
}

}  // namespace korvane
