// What the client can tell about a server address and a room name before it connects.
#include <string>

#include <gtest/gtest.h>

#include "net/EnetTransport.h"
#include "net/Wire.h"

namespace {

TEST(NetAddress, HostAndPortOrAReason) {
    struct Case {
        const char* address;
        const char* host;    // nullptr: refused
        int port;
        const char* reason;  // a fragment of the refusal
    };
    // Rows sit on both sides of each bound: ports 1 and 65535 pass, 0 and 65536 are refused. The
    // long run of nines overflows even a 64-bit integer and must still be refused as out of range,
    // not as something other than a number.
    const Case cases[] = {
        {"127.0.0.1:7350", "127.0.0.1", 7350, ""},
        {"localhost:1", "localhost", 1, ""},
        {"rooms.example:65535", "rooms.example", 65535, ""},
        {"junk:port", nullptr, 0, "the port \"port\" is not a number"},
        {"junk", nullptr, 0, "no port"},
        {"127.0.0.1:", nullptr, 0, "no port after the colon"},
        {":7350", nullptr, 0, "no host"},
        {"127.0.0.1:0", nullptr, 0, "the port 0 is out of range (1 to 65535)"},
        {"127.0.0.1:65536", nullptr, 0, "out of range"},
        {"127.0.0.1:99999", nullptr, 0, "the port 99999 is out of range"},
        {"127.0.0.1:99999999999999999999999", nullptr, 0, "out of range"},
        {"127.0.0.1:-5", nullptr, 0, "not a number"},
        {"127.0.0.1:73 50", nullptr, 0, "not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::string host = "unchanged", why;
        uint16_t port = 0;
        const bool ok = net::SplitHostPort(c.address, host, port, &why);
        // ASSERT_TRUE ends the whole test at the first address wrongly refused, since its host and
        // port would mean nothing.
        if (c.host) {
            ASSERT_TRUE(ok) << why;
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_FALSE(ok);
            // A refused row needs a non-empty fragment: find("") matches at 0, so the check would
            // pass on any text.
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        }
    }
}

// The limit counts bytes of UTF-8, not characters.
TEST(NetRoomName, AtMost64BytesOfUtf8) {
    // 32 letters of two bytes make exactly 64, the longest name taken; one more letter makes 66.
    std::string cyrillic32;
    for (int i = 0; i < 32; ++i) cyrillic32 += "ж";  // two bytes each
    struct Case {
        std::string name;
        const char* reason;  // "" when taken
    };
    // Broken text comes in three forms: a byte that UTF-8 never uses, an overlong pair, and the
    // first half of a two-byte letter.
    const Case cases[] = {
        {"", ""},
        {"fun", ""},
        {std::string(64, 'a'), ""},
        {cyrillic32, ""},
        {std::string(65, 'a'), "the room name is 65 bytes long; the limit is 64 bytes"},
        {cyrillic32 + "ж", "66 bytes long"},
        {"fun\xff", "not valid UTF-8"},
        {"\xc0\xaf", "not valid UTF-8"},
        {std::string("cut ") + std::string("ж").substr(0, 1), "not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string problem = net::RoomNameProblem(c.name);
        // Names that are taken need their own branch, because searching for an empty fragment
        // would accept any complaint.
        if (*c.reason == 0) EXPECT_EQ(problem, "");
        else EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }
}

}  // namespace
