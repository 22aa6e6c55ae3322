#include "remote/peerfilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

TEST(PeerFilter, AllowsWhatItListsAndWithoutAListThisMachineOnly) {
    struct Case {
        const char* list;
        const char* peer;
        const char* local;
        bool allowed;
    };
    const Case cases[] = {
        // Without a list: loopback, or a program here connecting to one of our addresses.
        {"", "127.0.0.1", "127.0.0.1", true},
        {"", "127.0.0.2", "127.0.0.1", true},
        {"", "::1", "::1", true},
        {"", "::ffff:127.0.0.1", "::ffff:127.0.0.1", true},
        {"", "10.0.0.5", "10.0.0.5", true},
        {"", "10.0.0.5", "10.0.0.7", false},
        {"", "::ffff:10.0.0.5", "::ffff:10.0.0.7", false},
        {"", "not an address", "", false},
        // A list is the whole rule, loopback included.
        {"127.0.0.1", "127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", "127.0.0.1", false},
        {"127.0.0.1", "::1", "::1", false},
        {"10.0.0.0/8, fd00::/8", "10.1.2.3", "", true},
        {"10.0.0.0/8, fd00::/8", "::ffff:10.1.2.3", "", true},
        {"10.0.0.0/8, fd00::/8", "11.0.0.1", "", false},
        {"10.0.0.0/8, fd00::/8", "fd12::1", "", true},
        {"10.0.0.0/8, fd00::/8", "fe80::1", "", false},
        // Host bits beyond the prefix do not matter; a prefix inside a byte counts bits.
        {"192.168.1.17/28", "192.168.1.16", "", true},
        {"192.168.1.17/28", "192.168.1.31", "", true},
        {"192.168.1.17/28", "192.168.1.32", "", false},
        {"0.0.0.0/0", "203.0.113.9", "", true},
        {"0.0.0.0/0", "2001:db8::1", "", false},
        {"::/0", "2001:db8::1", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PeerFilter::Parse(c.list).Allows(c.peer, c.local), c.allowed)
            << "list '" << c.list << "' peer " << c.peer << " local " << c.local;
    }
}

TEST(PeerFilter, EntriesThatAreNoAddressAreLeftOutAndNamed) {
    std::vector<std::string> rejected;
    const PeerFilter filter = PeerFilter::Parse(
        " bogus,10.0.0.1/33  1.2.3.4/ ::1/129 host.example,,5.6.7.8\t2001:db8::/32 ", &rejected);
    EXPECT_EQ(rejected, (std::vector<std::string>{"bogus", "10.0.0.1/33", "1.2.3.4/", "::1/129",
                                                  "host.example"}));
    EXPECT_EQ(filter.Text(), "5.6.7.8/32 2001:db8::/32");
    EXPECT_FALSE(filter.Allows("1.2.3.4"));
    // Nothing understood is no list at all, and lets in nobody from elsewhere.
    EXPECT_TRUE(PeerFilter::Parse("bogus").Empty());
    EXPECT_FALSE(PeerFilter::Parse("bogus").Allows("10.0.0.5", "10.0.0.7"));
}

}  // namespace
}  // namespace korvane
