#pragma once
// The control plane played by a TLS bench host: a small in-memory service that answers the
// upload endpoints as the real one does and records every call with its body, and a client
// bound to it with a fixed session.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/hasher.h"
#include "core/json.h"
#include "services/control_plane_client.h"
#include "support/temp_dir.h"
#include "support/tls_bench.h"

namespace korva::services::test {

inline const std::string SESSION = std::string(64, 'b');

struct Call {
    std::string method;
    std::string target;  // path and query, as sent
    std::string body;
    httplib::Headers headers;

    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
    std::string line() const { return method + " " + target; }
};

struct Reply {
    Reply(int status = 200, std::string body = "{}", std::string content_type = "application/json",
          std::string location = {})
        : status(status), body(std::move(body)), content_type(std::move(content_type)), location(std::move(location)) {}

    int status;
    std::string body;
    std::string content_type;
    std::string location;  // sent as Location when not empty
};

class FakeControlPlane {
public:
    explicit FakeControlPlane(korva::test::TlsHost& host) {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            Reply reply = answer({req.method, req.target, req.body, req.headers});
            res.status = reply.status;
            if (!reply.location.empty()) res.set_header("Location", reply.location);
            if (!reply.body.empty()) res.set_content(reply.body, reply.content_type);
        };
        host.server().Get(".*", handler);
        host.server().Post(".*", handler);
        host.server().Put(".*", handler);
    }

    // Answers a call before the upload endpoints do, when it gives a reply.
    std::function<std::optional<Reply>(const Call&)> before;
    // What a new upload session holds besides its id; "partSize" is the part size.
    core::Json session = {{"partSize", 64 * 1024}};
    // A part with this number is refused with 500 and not kept.
    int failing_part = 0;
    // Uploads the service has forgotten: their status, parts and completion answer `gone`.
    std::set<std::string> forgotten;
    Reply gone{404, R"({"code":"UPLOAD_NOT_FOUND","message":"Upload not found"})"};
    // Upload id → part number → the digest the service holds.
    std::map<std::string, std::map<int, std::string>> held;

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const Call& call : calls()) out.push_back(call.line());
        return out;
    }
    void clear_log() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    static Reply json(const core::Json& body, int status = 200) { return {status, body.dump()}; }

    Reply answer(const Call& call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        if (before)
            if (std::optional<Reply> reply = before(call)) return *reply;
        std::smatch m;
        static const std::regex OPEN(R"(/api/v1/submissions/[^/]+/uploads)");
        static const std::regex STATUS(R"(/api/v1/uploads/([^/]+))");
        static const std::regex PART(R"(/api/v1/uploads/([^/]+)/parts/(\d+))");
        static const std::regex COMPLETE(R"(/api/v1/uploads/([^/]+)/complete)");
        if (call.method == "POST" && std::regex_match(call.target, OPEN)) {
            core::Json opened = session;
            const std::string id = "up-" + std::to_string(++opened_);
            if (!opened.contains("uploadId")) opened["uploadId"] = id;
            held[id];
            return json(opened);
        }
        if (std::regex_match(call.target, m, STATUS) || std::regex_match(call.target, m, PART) ||
            std::regex_match(call.target, m, COMPLETE)) {
            const std::string id = m[1];
            if (forgotten.count(id) || !held.count(id)) return gone;
            if (call.method == "GET") {
                core::Json parts = core::Json::array();
                for (const auto& [n, digest] : held[id]) parts.push_back({{"part_number", n}, {"sha256", digest}});
                return json({{"parts", parts}});
            }
            if (call.method == "PUT") {
                const int n = std::stoi(m[2]);
                if (n == failing_part) return json({{"code", "PART_FAILED"}}, 500);
                EXPECT_EQ(call.header("X-Part-Sha256"), core::sha256_hex(call.body));
                held[id][n] = core::sha256_hex(call.body);
                return json({{"ok", true}});
            }
            return json({{"uploadId", id}, {"complete", true}, {"parts", held[id].size()}});
        }
        return json({{"ok", true}});
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    int opened_ = 0;
};

class ControlPlaneTest : public ::testing::Test {
protected:
    ~ControlPlaneTest() override { bench_.stop(); }

    ControlPlaneClient client(std::optional<std::string> token = SESSION) {
        return ControlPlaneClient(
            "https://control.test/", [token] { return token; }, 5.0, bench_.transport());
    }

    korva::test::TempDir dir_;
    korva::test::TlsBench bench_;
    korva::test::TlsHost& host_ = bench_.add_host("control.test");
    FakeControlPlane service_{host_};
};

// The error of the named type that a call throws, or nothing when it returns.
template <typename E, typename Call>
std::optional<E> thrown(Call call) {
    try {
        call();
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

// The message of the error of the named type that a call throws, or "no error".
template <typename E = std::exception, typename Call>
std::string message_of(Call call) {
    try {
        call();
    } catch (const E& error) {
        return error.what();
    }
    return "no error";
}

}  // namespace korva::services::test
