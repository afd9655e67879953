#pragma once
// Modrinth on the TLS test bench, under its real host names pinned to loopback: the API host
// answers search, project versions and single versions from what the test publishes, the CDN
// host serves the files. Answers have the shapes of Modrinth's API version 2 (search hits,
// version objects with their files, hashes and dependencies). A path can be made to answer 429
// a number of times first.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/hasher.h"
#include "core/json.h"
#include "instances/modrinth_endpoints.h"
#include "instances/modrinth_provider.h"
#include "support/tls_bench.h"
#include "support/zip_archive.h"

namespace korva::test {

inline std::string sha512_hex(const std::string& bytes) {
    core::Hasher hasher(core::Hasher::Algorithm::sha512);
    hasher.update(bytes);
    return hasher.hex_digest();
}

// A small synthetic Fabric mod.
inline std::string mod_jar(const std::string& id, const std::string& version = "1.0.0") {
    return zip_archive(
        {{"fabric.mod.json", R"({"schemaVersion": 1, "id": ")" + id + R"(", "version": ")" + version + R"("})"},
         {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}});
}

inline core::Json dependency(const std::string& project, const std::string& type = "required",
                             const std::string& version = {}) {
    return {{"version_id", version.empty() ? core::Json() : core::Json(version)},
            {"project_id", project.empty() ? core::Json() : core::Json(project)},
            {"file_name", nullptr},
            {"dependency_type", type}};
}

class ModrinthServer {
public:
    explicit ModrinthServer(TlsBench& bench)
        : api_(bench.add_host(std::string(instances::MODRINTH_API_HOST))),
          cdn_(bench.add_host(std::string(instances::MODRINTH_CDN_HOST))),
          transport_(bench.transport()) {
        api_.server().Get(R"(/v2/search)", [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, res, search_answer_);
        });
        api_.server().Get(
            R"(/v2/project/([^/]+)/version)", [this](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(mutex_);
                const auto it = versions_.find(std::string(req.matches[1]));
                answer_locked(req, res, it == versions_.end() ? core::Json::array() : core::Json(it->second));
            });
        api_.server().Get(R"(/v2/version/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            const auto it = by_id_.find(std::string(req.matches[1]));
            if (it == by_id_.end()) {
                res.status = 404;
                return;
            }
            answer_locked(req, res, it->second);
        });
        cdn_.server().Get(R"(/data/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            if (throttled(req, res)) return;
            const auto it = bodies_.find(req.path);
            if (it == bodies_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/java-archive");
        });
    }

    ~ModrinthServer() {
        api_.stop();
        cdn_.stop();
    }
    ModrinthServer(const ModrinthServer&) = delete;
    ModrinthServer& operator=(const ModrinthServer&) = delete;

    TlsHost& api() { return api_; }
    TlsHost& cdn() { return cdn_; }

    // A provider that reaches this server and records its waits instead of waiting.
    instances::ModrinthProvider provider() {
        return instances::ModrinthProvider(std::string(instances::MODRINTH_USER_AGENT),
                                           {transport_, [this](std::chrono::milliseconds wait) {
                                                std::lock_guard lock(mutex_);
                                                waits_.push_back(wait);
                                            }});
    }

    // A version as the API describes it, its file served by the CDN; `edit` may change it after.
    core::Json version(const std::string& project, const std::string& id, const std::string& filename,
                       const std::string& bytes, const std::vector<core::Json>& dependencies = {},
                       const std::string& loader = "fabric", const std::string& game = "1.21.1") {
        const std::string path = "/data/" + project + "/versions/" + id + "/" + filename;
        {
            std::lock_guard lock(mutex_);
            bodies_[path] = bytes;
        }
        core::Json file = {{"hashes", {{"sha512", sha512_hex(bytes)}, {"sha1", std::string(40, '0')}}},
                           {"url", cdn_.url(path)},
                           {"filename", filename},
                           {"primary", true},
                           {"size", bytes.size()},
                           {"file_type", nullptr}};
        return {{"id", id},
                {"project_id", project},
                {"author_id", "AuThOr01"},
                {"name", project + " " + id},
                {"version_number", "1.0.0"},
                {"version_type", "release"},
                {"featured", false},
                {"status", "listed"},
                {"date_published", "2025-01-31T12:00:00.000000Z"},
                {"downloads", 10},
                {"changelog", nullptr},
                {"loaders", core::Json::array({loader})},
                {"game_versions", core::Json::array({game})},
                {"dependencies", dependencies},
                {"files", core::Json::array({file})}};
    }

    // The project's versions, newest first; each is also answered by its id.
    void publish(const std::string& project, const std::vector<core::Json>& versions) {
        std::lock_guard lock(mutex_);
        versions_[project] = versions;
        for (const core::Json& v : versions) by_id_[v["id"].get<std::string>()] = v;
    }
    // A version answered by its id only.
    void publish_version(const core::Json& version) {
        std::lock_guard lock(mutex_);
        by_id_[version["id"].get<std::string>()] = version;
    }
    // Replaces the bytes the CDN serves at a file's URL path.
    void serve_file(const std::string& path, std::string bytes) {
        std::lock_guard lock(mutex_);
        bodies_[path] = std::move(bytes);
    }
    void set_search_answer(core::Json answer) {
        std::lock_guard lock(mutex_);
        search_answer_ = std::move(answer);
    }
    // The next `times` requests to `path` answer 429 with this Retry-After (none when empty).
    void throttle(const std::string& path, int times, const std::string& retry_after) {
        std::lock_guard lock(mutex_);
        throttles_[path] = {times, retry_after};
    }

    // The request targets (path and query) the API host received, in order.
    std::vector<std::string> api_targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }
    std::vector<std::chrono::milliseconds> waits() {
        std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    struct Throttle {
        int times = 0;
        std::string retry_after;
    };

    bool throttled(const httplib::Request& req, httplib::Response& res) {
        const auto it = throttles_.find(req.path);
        if (it == throttles_.end() || it->second.times == 0) return false;
        --it->second.times;
        res.status = 429;
        if (!it->second.retry_after.empty()) res.set_header("Retry-After", it->second.retry_after);
        res.set_content(R"({"error": "ratelimited"})", "application/json");
        return true;
    }

    void answer(const httplib::Request& req, httplib::Response& res, const core::Json& body) {
        std::lock_guard lock(mutex_);
        answer_locked(req, res, body);
    }
    void answer_locked(const httplib::Request& req, httplib::Response& res, const core::Json& body) {
        targets_.push_back(req.target);
        if (throttled(req, res)) return;
        res.set_content(body.dump(), "application/json");
    }

    TlsHost& api_;
    TlsHost& cdn_;
    core::TransportOptions transport_;
    std::mutex mutex_;
    core::Json search_answer_ = {{"hits", core::Json::array()}};
    std::map<std::string, std::vector<core::Json>> versions_;
    std::map<std::string, core::Json> by_id_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, Throttle> throttles_;
    std::vector<std::string> targets_;
    std::vector<std::chrono::milliseconds> waits_;
};

}  // namespace korva::test
