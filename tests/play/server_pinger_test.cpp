// The window's server check against a game server on loopback: the player counts of its status
// reply, where only whole numbers from 0 to 2^31-1 count.

#include <gtest/gtest.h>

#include "launch/fake_status_server.h"
#include "play/services.h"

namespace korva::play {
namespace {

using launch::test_helpers::FakeStatusServer;

// A status response frame for a short text, where every length fits one VarInt byte.
std::string status_frame(const std::string& json) {
    EXPECT_LT(json.size() + 3, 128u);
    return std::string{static_cast<char>(json.size() + 2), 0, static_cast<char>(json.size())} + json;
}

TEST(ServerPinger, OnlyWholeCountsInRangeReachTheWindow) {
    struct Case {
        std::string players;
        launch::PlayerCount count;
    };
    const Case cases[] = {
        {R"({"online": 12, "max": 120})", {12, 120}},  {R"({"online": 3.0, "max": 2147483647})", {3, 2147483647}},
        {R"({"online": -7, "max": 120})", {0, 120}},   {R"({"online": 1e300, "max": 2147483648})", {0, 0}},
        {R"({"online": 2.5, "max": -1e300})", {0, 0}}, {R"({"online": "5", "max": 18446744073709551615})", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        FakeStatusServer server({{status_frame(R"({"players": )" + c.players + "}")}});
        EXPECT_EQ(server_pinger()(server.address()), c.count);
    }
}

}  // namespace
}  // namespace korva::play
