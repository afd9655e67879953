/*
 * Tests the server status ping against FakeStatusServer, which sends scripted reply pieces with
 * optional delays and can keep the connection open afterward. The checks cover the exact handshake
 * bytes, a reply that arrives slowly in pieces, several pings running in parallel, the message for
 * each malformed frame, timeouts and refused connections, address parsing, and frames with
 * multi-byte VarInt lengths.
 */
#include "launch/ping.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/core_test_helpers.h"
#include "core/errors.h"
#include "launch/fake_status_server.h"
#include "launch/launch_test_helpers.h"
#include "launch/ping_protocol.h"
#include "support/small_stack.h"

namespace korva::launch {
namespace {

using namespace std::chrono_literals;
using core::test_helpers::expect_error;
using test_helpers::bytes;
using test_helpers::FakeStatusServer;

// A status response frame for short texts, where every length fits one VarInt byte.
std::string status_frame(const std::string& json, int packet_id = 0) {
    // The frame is: length (json size + 2, covering the packet id and the string length byte),
    // packet id, string length, text. Every value must stay under 128 to fit in one VarInt byte;
    // for a 100-byte text that gives 102, 0, 100.
    EXPECT_LT(json.size() + 2, 128u);
    return bytes({static_cast<int>(json.size() + 2), packet_id, static_cast<int>(json.size())}) + json;
}

// Writes 7 bits per byte, lowest group first, and sets the high bit on every byte except the last;
// 300 becomes AC 02.
std::string varint(std::size_t value) {
    std::string out;
    do {
        const auto low = static_cast<char>(value & 0x7F);
        value >>= 7;
        out += value ? static_cast<char>(low | 0x80) : low;
    } while (value);
    return out;
}

// A status response frame for texts of any length.
std::string long_status_frame(const std::string& json) {
    // The body is packet id 0, the VarInt text length and the text; the frame puts the body's
    // VarInt length in front.
    const std::string body = std::string(1, '\0') + varint(json.size()) + json;
    return varint(body.size()) + body;
}

std::string status_json(int online) {
    return R"({"version":{"name":"1.21.1","protocol":767},"players":{"max":100,"online":)" + std::to_string(online) +
           R"(},"description":"KORVA"})";
}

TEST(Ping, ReadsAStatusThatArrivesInPiecesEachWaitWithinTheLimit) {
    // Six pieces, 250 ms apart: the whole exchange takes longer than the one-second limit, which
    // bounds each wait, not the exchange.
    const std::string frame = status_frame(status_json(7));
    // Splits the frame so that the first three reads each get one byte of the length, packet id
    // and string length, and the rest arrives in larger pieces.
    std::vector<std::string> pieces = {frame.substr(0, 1),  frame.substr(1, 1),   frame.substr(2, 1),
                                       frame.substr(3, 20), frame.substr(23, 30), frame.substr(53)};
    FakeStatusServer server({pieces, 250ms});

    // The spaces and the tab around the address must be trimmed before it is parsed.
    const core::Json status = ping("  " + server.address() + "\t", 1s);

    EXPECT_EQ(status["description"], "KORVA");
    EXPECT_EQ(player_count(status), (PlayerCount{7, 100}));
    const int port = server.port();
    // The handshake length 0x10 = 16 is 1 (packet id) + 2 (protocol) + 1 (host length) + 9 (host)
    // + 2 (port, high byte first) + 1 (next state). The status request 01 00 follows.
    const std::string handshake =
        bytes({0x10, 0x00, 0xFF, 0x05, 0x09}) + "127.0.0.1" + bytes({port >> 8, port & 0xFF, 0x01});
    EXPECT_EQ(server.request(), handshake + bytes({0x01, 0x00}));
}

TEST(Ping, RunsForManyWorldsAtOnce) {
    std::vector<std::unique_ptr<FakeStatusServer>> servers;
    // Server i reports i players online, so each result shows which server it came from.
    for (int online = 0; online < 4; ++online)
        servers.push_back(std::make_unique<FakeStatusServer>(
            FakeStatusServer::Reply{{status_frame(status_json(online))}, 0ms, true}));
    std::vector<PlayerCount> counts(servers.size());
    std::vector<std::string> errors(servers.size());
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < servers.size(); ++i)
        workers.emplace_back([&, i] {
            try {
                counts[i] = player_count(ping(servers[i]->address()));
            } catch (const std::exception& error) {
                errors[i] = error.what();
            }
        });
    for (std::thread& worker : workers) worker.join();
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(errors[i], "");
        EXPECT_EQ(counts[i], (PlayerCount{static_cast<int>(i), 100}));
    }
}

TEST(Ping, RefusesMalformedRepliesWithTheirMessages) {
    struct Case {
        const char* what;
        std::vector<std::string> reply;
        bool hold_open;  // a ping that waited for more would time out instead
        std::string message;
    };
    // 81 80 40 reads as 1 + 64 × 2^14 = 1048577. FF FF FF FF 0F is the five-byte VarInt whose 32
    // bits are all set. A sixth VarInt byte is refused. The "close inside the text" frame
    // announces 10 text bytes but sends 5.
    const std::vector<Case> cases = {
        {"packet id 1", {status_frame(status_json(1), 1)}, true, "Неожиданный ответ сервера"},
        {"1048577 bytes announced", {bytes({0x05, 0x00, 0x81, 0x80, 0x40})}, true, "Ответ сервера слишком большой"},
        {"a length that reads as -1 when signed",
         {bytes({0x07, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
         true,
         "Ответ сервера слишком большой"},
        {"close before any byte", {}, false, "Сервер закрыл соединение"},
        {"close inside a VarInt", {bytes({0x0A, 0x00, 0x80})}, false, "Сервер закрыл соединение"},
        {"six-byte VarInt", {bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80})}, true, "Некорректный VarInt"},
        {"close inside the text", {bytes({0x0C, 0x00, 0x0A}) + "{\"a\":"}, false, "Неполный ответ сервера"},
        {"text that is not UTF-8", {status_frame("\"\xFF\"")}, false, "Server status is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeStatusServer server({c.reply, 0ms, c.hold_open});
        expect_error<ValueError>([&] { ping(server.address(), 5s); }, c.message);
    }
    // Text that is not JSON is refused, though without a fixed message.
    FakeStatusServer not_json({{status_frame("{players")}});
    EXPECT_THROW(ping(not_json.address(), 5s), ValueError);
    // Nested far deeper than any status: refused as it is read, even on a small stack.
    FakeStatusServer deep({{long_status_frame(R"({"players": )" + test::deep_json(200'000) + "}")}});
    test::run_on_small_stack([&] {
        expect_error<ValueError>([&] { ping(deep.address(), 5s); }, "Invalid JSON: nested deeper than 128 levels");
    });
}

TEST(Ping, ReportsSilentAndAbsentServersAsNetworkFailures) {
    // The server keeps the connection open and sends nothing, so the 300 ms limit ends the wait
    // with TimeoutError. A connection to a closed port fails with UrlError.
    FakeStatusServer silent({{}, 0ms, true});
    EXPECT_THROW(ping(silent.address(), 300ms), TimeoutError);
    const std::string refused = "127.0.0.1:" + std::to_string(FakeStatusServer::closed_port());
    EXPECT_THROW(ping(refused, 1s), UrlError);
}

TEST(PingProtocol, ReadsAddressesAndSpellsTheHandshake) {
    // A bare host gets port 25565, whitespace around the address is trimmed, and ports 0 and 65535
    // are both accepted.
    EXPECT_EQ(parse_server_address("play.korva.example"), (ServerAddress{"play.korva.example", 25565}));
    EXPECT_EQ(parse_server_address(" play.korva.example:25566\n"), (ServerAddress{"play.korva.example", 25566}));
    EXPECT_EQ(parse_server_address("h:0"), (ServerAddress{"h", 0}));
    EXPECT_EQ(parse_server_address("h:65535"), (ServerAddress{"h", 65535}));
    // Each bad port is named in the message by the text after "h:", exactly as given.
    for (const char* bad : {"h:", "h:port", "h:65536", "h:-1", "h: 1", "h:99999999999999999999"})
        expect_error<ValueError>([&] { parse_server_address(bad); },
                                 "Invalid server port: " + std::string(bad).substr(2));
    // The message quotes the address untrimmed, including its leading space.
    expect_error<ValueError>([] { ping(" :25565", 1s); }, "Invalid server address:  :25565");

    // A 300-byte host: its length is the two-byte VarInt AC 02, the frame length 308 is B4 02.
    const std::string request = status_request(ServerAddress{std::string(300, 'h'), 25565});
    EXPECT_EQ(request.substr(0, 7), bytes({0xB4, 0x02, 0x00, 0xFF, 0x05, 0xAC, 0x02}));
    // 2 + 1 + 2 + 2 + 300 = 307 bytes come before the port, so the tail is port 63 DD, next state
    // 01, then the status request 01 00.
    EXPECT_EQ(request.substr(307), bytes({0x63, 0xDD, 0x01, 0x01, 0x00}));
}

}  // namespace
}  // namespace korva::launch
