// The test services stop their hosts before their own state goes: a request still being
// answered when a service is destroyed is finished first, so no handler ever reads freed state
// at a test's tear-down.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/https.h"
#include "delivery/curseforge_server.h"
#include "support/pack_server.h"

namespace korva::delivery {
namespace {

using namespace std::chrono_literals;

struct InFlight {
    std::atomic<bool> started = false;
    std::atomic<bool> finished = false;
};

// Destroys the service while a slow request to `host` is being answered.
template <class Service>
void expect_request_finished_before_destruction(const std::function<test::TlsHost&(Service&)>& host_of) {
    test::TlsBench bench;
    auto state = std::make_shared<InFlight>();
    auto service = std::make_unique<Service>(bench);
    test::TlsHost& host = host_of(*service);
    host.server().Get("/slow", [state](const httplib::Request&, httplib::Response& res) {
        state->started = true;
        std::this_thread::sleep_for(300ms);
        res.set_content("done", "text/plain");
        state->finished = true;
    });
    std::thread client([&bench, url = host.url("/slow")] {
        try {
            core::open_https({url, "GET", {}, std::nullopt}, 5, std::nullopt, bench.transport());
        } catch (const std::exception&) {
            // The answer does not matter; only the server's side does.
        }
    });
    while (!state->started) std::this_thread::sleep_for(1ms);
    service.reset();
    EXPECT_TRUE(state->finished);
    client.join();
}

TEST(TestServiceTeardown, EveryRequestInFlightIsAnsweredBeforeTheServiceGoes) {
    expect_request_finished_before_destruction<test::PackServer>(
        [](test::PackServer& server) -> test::TlsHost& { return server.file_host(); });
    expect_request_finished_before_destruction<test::CurseForgeServer>(
        [](test::CurseForgeServer& server) -> test::TlsHost& { return server.cdn(); });
}

}  // namespace
}  // namespace korva::delivery
