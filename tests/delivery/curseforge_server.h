#pragma once
// CurseForge on the TLS test bench, under its real host names pinned to loopback: the web host
// answers a download with a redirect to the CDN host, the CDN host serves the files, and the API
// host answers file metadata only to requests with the right "x-api-key". Shared by the import
// tests and the import benchmark.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/json.h"
#include "delivery/curseforge_endpoints.h"
#include "support/sha1_hex.h"
#include "support/tls_bench.h"

namespace korva::test {

class CurseForgeServer {
public:
    // One of the CDN hosts downloads may be redirected to.
    static constexpr const char* CDN_HOST = "edge.forgecdn.net";

    explicit CurseForgeServer(TlsBench& bench, std::string api_key = "test-key-5f1c0a")
        : web_(bench.add_host(std::string(delivery::CURSEFORGE_WEB_HOST))),
          cdn_(bench.add_host(CDN_HOST)),
          api_(bench.add_host(std::string(delivery::CURSEFORGE_API_HOST))),
          api_key_(std::move(api_key)) {
        web_.server().Get(R"(/api/v1/mods/(\d+)/files/(\d+)/download)",
                          [this](const httplib::Request& req, httplib::Response& res) {
                              std::lock_guard lock(mutex_);
                              const auto it = locations_.find(key(req.matches[1], req.matches[2]));
                              if (it == locations_.end()) {
                                  res.status = 404;
                                  return;
                              }
                              res.status = 302;
                              res.set_header("Location", it->second);
                          });
        cdn_.server().Get(R"(/files/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            const auto it = bodies_.find(req.path);
            if (it == bodies_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/java-archive");
        });
        api_.server().Get(R"(/v1/mods/(\d+)/files/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            if (req.get_header_value("x-api-key") != api_key_) {
                res.status = 403;
                return;
            }
            const auto it = metadata_.find(key(req.matches[1], req.matches[2]));
            if (it == metadata_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second.dump(), "application/json");
        });
    }

    // The hosts answer from this object's state: they stop before it goes.
    ~CurseForgeServer() {
        web_.stop();
        cdn_.stop();
        api_.stop();
    }
    CurseForgeServer(const CurseForgeServer&) = delete;
    CurseForgeServer& operator=(const CurseForgeServer&) = delete;

    const std::string& api_key() const { return api_key_; }
    TlsHost& web() { return web_; }
    TlsHost& cdn() { return cdn_; }
    TlsHost& api() { return api_; }

    // Publishes a file: its download redirects to the CDN, where the URL names it `url_name`
    // (`name` percent-encoded as needed, `name` itself when empty), and the API describes it
    // truthfully.
    void publish(std::int64_t project, std::int64_t file, const std::string& name, std::string bytes,
                 const std::string& url_name = {}) {
        const std::string folder = "/files/" + std::to_string(file / 1000) + "/" + std::to_string(file % 1000) + "/";
        const std::string path = folder + name;
        core::Json data = {{"id", file},
                           {"modId", project},
                           {"isAvailable", true},
                           {"fileName", name},
                           {"fileLength", bytes.size()},
                           {"hashes", core::Json::array({{{"value", sha1_hex(bytes)}, {"algo", 1}},
                                                         {{"value", std::string(32, 'a')}, {"algo", 2}}})}};
        std::lock_guard lock(mutex_);
        locations_[key(project, file)] = cdn_.url(folder + (url_name.empty() ? name : url_name));
        bodies_[path] = std::move(bytes);
        metadata_[key(project, file)] = core::Json{{"data", data}};
    }

    // Replaces where a download redirects to.
    void redirect(std::int64_t project, std::int64_t file, const std::string& location) {
        std::lock_guard lock(mutex_);
        locations_[key(project, file)] = location;
    }

    // Edits the metadata the API answers for a file.
    template <class Edit>
    void edit_metadata(std::int64_t project, std::int64_t file, Edit edit) {
        std::lock_guard lock(mutex_);
        edit(metadata_[key(project, file)]);
    }

    std::string download_url(std::int64_t project, std::int64_t file) const {
        return delivery::download_url(project, file);
    }

private:
    static std::string key(std::int64_t project, std::int64_t file) {
        return std::to_string(project) + "/" + std::to_string(file);
    }
    static std::string key(const std::string& project, const std::string& file) { return project + "/" + file; }

    TlsHost& web_;
    TlsHost& cdn_;
    TlsHost& api_;
    std::string api_key_;
    std::mutex mutex_;
    std::map<std::string, std::string> locations_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, core::Json> metadata_;
};

}  // namespace korva::test
