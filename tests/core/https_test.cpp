#include "core/https.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/errors.h"
#include "core/limits.h"
#include "support/error_text.h"
#include "support/tls_bench.h"

namespace korva::core {
namespace {

using test::error_of;

using test::TlsBench;

const char* REFUSED = "Only HTTPS without credentials on port 443 is allowed";
const char* UNTRUSTED = "Redirect to an untrusted origin is forbidden";

std::string read_all(HttpResponse& response) {
    std::string body;
    char block[4096];
    while (std::size_t n = response.read_some(block, sizeof block)) body.append(block, n);
    return body;
}

TEST(Origin, RefusesAnythingButPlainHttpsOn443) {
    for (const char* url : {"http://a.test/", "https://user@a.test/", "https://user:pw@a.test/", "https://@a.test/",
                            "https://:@a.test/", "https://a.test/#frag", "https://a.test:80/", "https://a.test:8443/",
                            "ftp://a.test/", "https:///path", "a.test/path"})
        EXPECT_EQ(error_of([&] { origin(url); }), REFUSED) << url;
    EXPECT_EQ(error_of([] { origin("https://a.test:44x/"); }), "Port could not be cast to integer value as '44x'");
    EXPECT_EQ(error_of([] { origin("https://a.test:99999/"); }), "Port out of range 0-65535");

    Origin plain = origin("https://a.test/path?q=1");
    EXPECT_EQ(plain, (Origin{"https", "a.test", 443}));
    EXPECT_EQ(origin("https://a.test:443/x"), plain);
    EXPECT_EQ(origin("https://A.TEST/"), plain);
    EXPECT_EQ(origin("https://a.test/#"), plain);  // an empty fragment is no fragment
}

class HttpsTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.test", "b.test", "c.test"}) bench.add_host(name);
        bench.host("b.test").serve("/file", "payload from b");
        bench.host("c.test").serve("/file", "payload from c");
    }
    std::unique_ptr<HttpResponse> get(const std::string& url, std::optional<std::vector<std::string>> hosts,
                                      std::vector<std::pair<std::string, std::string>> headers = {}) {
        HttpRequest request{url, "GET", std::move(headers), std::nullopt};
        return open_https(request, 5, hosts, bench.transport());
    }
    TlsBench bench;
};

TEST_F(HttpsTest, FollowsRedirectsWithinListedHostsAndReportsTheFinalUrl) {
    bench.host("a.test").redirect("/start", "https://B.test/hop");
    bench.host("b.test").redirect("/hop", "/file", 307);  // relative, resolved against b
    auto response = get("https://a.test/start", std::vector<std::string>{"a.test", "b.test"});
    EXPECT_EQ(response->status(), 200);
    EXPECT_EQ(response->final_url(), "https://B.test/file");
    EXPECT_EQ(read_all(*response), "payload from b");
}

TEST_F(HttpsTest, RefusedHopsAreNeverContacted) {
    bench.host("a.test").redirect("/to-c", bench.host("c.test").url("/file"));
    bench.host("a.test").redirect("/to-b", bench.host("b.test").url("/file"));
    bench.host("a.test").redirect("/to-http", "http://b.test/file");
    const std::vector<std::string> ab = {"a.test", "b.test"};

    EXPECT_EQ(error_of([&] { get("https://a.test/to-c", ab); }), UNTRUSTED);
    EXPECT_EQ(error_of([&] { get("https://a.test/to-http", ab); }), REFUSED);
    EXPECT_EQ(error_of([&] { get("https://a.test/to-b", std::nullopt); }), UNTRUSTED);  // own origin only
    // A secret header pins the request to its first origin, listed hosts or not.
    for (const char* secret : {"Authorization", "proxy-authorization", "Cookie", "X-Api-Key"})
        EXPECT_EQ(error_of([&] { get("https://a.test/to-b", ab, {{secret, "Bearer s3cret"}}); }), UNTRUSTED) << secret;
    // The request's own host must be listed too; refused before connecting.
    EXPECT_EQ(error_of([&] { get("https://c.test/file", ab); }), UNTRUSTED);

    EXPECT_EQ(bench.host("c.test").request_count(), 0u);
    EXPECT_EQ(bench.host("b.test").request_count(), 0u);
}

TEST_F(HttpsTest, SecretHeaderReachesItsOwnOrigin) {
    bench.host("a.test").server().Get("/me", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Authorization"), "text/plain");
    });
    auto response = get("https://a.test/me", std::nullopt, {{"Authorization", "Bearer token"}});
    EXPECT_EQ(read_all(*response), "Bearer token");
}

TEST_F(HttpsTest, PostRedirectedBy303BecomesGet) {
    bench.host("a.test").redirect("/submit", "/result", 303);
    bench.host("a.test").server().Get("/result", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.method + " " + std::to_string(req.body.size()), "text/plain");
    });
    HttpRequest post{"https://a.test/submit", "POST", {{"Content-Type", "application/json"}}, std::string("{}")};
    auto response = open_https(post, 5, std::nullopt, bench.transport());
    EXPECT_EQ(read_all(*response), "GET 0");
}

TEST_F(HttpsTest, PostWithoutBodyStatesAnEmptyOne) {
    bench.host("a.test").server().Post("/logout", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Content-Length"), "text/plain");
    });
    HttpRequest post{"https://a.test/logout", "POST", {}, std::nullopt};
    EXPECT_EQ(read_all(*open_https(post, 5, std::nullopt, bench.transport())), "0");
}

TEST_F(HttpsTest, ErrorStatusCarriesStatusHeadersAndBody) {
    bench.host("a.test").fail("/missing", 404, "{\"message\": \"нет такого\"}");
    try {
        get("https://a.test/missing", std::nullopt);
        FAIL() << "no error";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.status(), 404);
        EXPECT_STREQ(e.what(), "HTTP Error 404: Not Found");
        EXPECT_EQ(e.body(), "{\"message\": \"нет такого\"}");
        EXPECT_EQ(e.headers().find("content-type")->second, "text/plain");
    }
}

TEST_F(HttpsTest, ErrorBodyThatTricklesInIsCutAtItsBudgetAndKept) {
    // A 503 whose body comes a byte per 200 ms: 30 bytes would take 6 seconds.
    const std::string body(30, 'b');
    bench.host("a.test").server().Get("/busy", [body](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content_provider(body.size(), "text/plain",
                                 [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                     return sink.write(body.data() + offset, 1);
                                 });
    });
    const auto started = std::chrono::steady_clock::now();
    try {
        get("https://a.test/busy", std::nullopt);
        FAIL() << "no error";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.status(), 503);
        EXPECT_FALSE(e.body().empty());
        EXPECT_LT(e.body().size(), body.size());
        EXPECT_EQ(e.body(), body.substr(0, e.body().size()));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, ERROR_BODY_BUDGET + std::chrono::seconds(1));
}

TEST_F(HttpsTest, BodyOverTheLimitFailsWhileReading) {
    bench.host("a.test").serve("/big", std::string(MAX_RESPONSE_BYTES + 1, 'x'));
    bench.host("a.test").serve("/exact", std::string(MAX_RESPONSE_BYTES, 'x'));
    EXPECT_EQ(read_limited(*get("https://a.test/exact", std::nullopt)).size(), std::size_t(MAX_RESPONSE_BYTES));
    auto response = get("https://a.test/big", std::nullopt);
    EXPECT_EQ(error_of([&] { read_limited(*response); }), "Response exceeds byte limit");
}

TEST_F(HttpsTest, StalledPeerHitsTheReadTimeoutAndDroppedOneFails) {
    bench.host("a.test").cut_off("/stall", "first bytes", 1000, std::chrono::milliseconds(1500));
    bench.host("a.test").cut_off("/drop", "first bytes", 1000);
    HttpRequest stall{"https://a.test/stall", "GET", {}, std::nullopt};
    auto response = open_https(stall, 0.3, std::nullopt, bench.transport());
    auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(read_all(*response), TimeoutError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1200));

    auto dropped = get("https://a.test/drop", std::nullopt);
    EXPECT_THROW(read_all(*dropped), UrlError);
}

TEST_F(HttpsTest, UntrustedCertificateIsRefused) {
    TransportOptions no_ca = bench.transport();
    no_ca.extra_ca_file.clear();
    HttpRequest request{bench.host("b.test").url("/file"), "GET", {}, std::nullopt};
    EXPECT_THROW(open_https(request, 5, std::nullopt, no_ca), UrlError);
    EXPECT_EQ(bench.host("b.test").request_count(), 0u);
}

TEST_F(HttpsTest, ConsecutiveRequestsOfAThreadShareOneConnection) {
    for (int i = 0; i < 3; ++i) read_all(*get("https://b.test/file", std::nullopt));
    auto log = bench.host("b.test").requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].remote_port, log[2].remote_port);
}

}  // namespace
}  // namespace korva::core
