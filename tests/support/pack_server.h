#pragma once
// A modpack service on the TLS test bench: a manifest host and a file host whose releases a
// test publishes and replaces, answering range requests the way a CDN does. Shared by the
// delivery tests, the kill-campaign child and the delivery benchmark.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/hasher.h"
#include "core/json.h"
#include "support/tls_bench.h"

namespace korva::test {

struct PackEntry {
    PackEntry(std::string path, std::string content, std::string mode = "required", bool state_size = true,
              std::string id = {})
        : path(std::move(path)),
          content(std::move(content)),
          mode(std::move(mode)),
          state_size(state_size),
          id(std::move(id)) {}

    std::string path;
    std::string content;
    std::string mode;
    bool state_size;  // false leaves "size" out: not stated
    std::string id;   // empty leaves "id" out
};

class PackServer {
public:
    static constexpr const char* MANIFEST_HOST = "packs.korva.example";
    static constexpr const char* FILE_HOST = "cdn.korva.example";

    explicit PackServer(TlsBench& bench)
        : manifests_(bench.add_host(MANIFEST_HOST)), files_(bench.add_host(FILE_HOST)) {
        manifests_.server().Get("/manifest", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            res.set_content(manifest_, "application/json");
        });
        files_.server().Get(R"(/f/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            Intercept intercept;
            std::optional<std::string> body;
            {
                std::lock_guard lock(mutex_);
                if (auto it = intercepts_.find(req.path); it != intercepts_.end()) intercept = it->second;
                if (auto it = bodies_.find(req.path); it != bodies_.end()) body = it->second;
            }
            if (intercept && intercept(req, res)) return;
            if (!body) {
                res.status = 404;
                return;
            }
            res.set_content(*body, "application/octet-stream");
        });
    }

    // The hosts answer from this object's state: they stop before it goes.
    ~PackServer() {
        manifests_.stop();
        files_.stop();
    }
    PackServer(const PackServer&) = delete;
    PackServer& operator=(const PackServer&) = delete;

    std::string manifest_url() const { return manifests_.url("/manifest"); }
    TlsHost& manifest_host() { return manifests_; }
    TlsHost& file_host() { return files_; }

    // The URL path a release's file is served under.
    static std::string file_path(const std::string& version, const std::string& path) {
        return "/f/" + version + "/" + path;
    }

    // Publishes a file-form release: each entry served by the file host, the manifest listing
    // them. `extra` is merged into the manifest document (optional groups, fields).
    core::Json publish(const std::string& version, const std::vector<PackEntry>& entries,
                       const core::Json& extra = core::Json::object()) {
        core::Json document = core::Json::object();
        document["schemaVersion"] = 2;
        document["version"] = version;
        core::Json files = core::Json::array();
        std::lock_guard lock(mutex_);
        for (const PackEntry& entry : entries) {
            core::Json file = core::Json::object();
            file["path"] = entry.path;
            file["url"] = files_.url(file_path(version, entry.path));
            file["sha256"] = core::sha256_hex(entry.content);
            if (entry.state_size) file["size"] = entry.content.size();
            file["mode"] = entry.mode;
            if (!entry.id.empty()) file["id"] = entry.id;
            files.push_back(file);
            bodies_[file_path(version, entry.path)] = entry.content;
        }
        document["files"] = files;
        document.update(extra);
        manifest_ = document.dump();
        return document;
    }

    // Publishes an archive-form release whose archive the file host serves.
    void publish_archive(const std::string& version, const std::string& archive_bytes) {
        core::Json document = {{"version", version},
                               {"url", files_.url("/f/archives/pack-" + version + ".zip")},
                               {"sha256", core::sha256_hex(archive_bytes)}};
        std::lock_guard lock(mutex_);
        bodies_["/f/archives/pack-" + version + ".zip"] = archive_bytes;
        manifest_ = document.dump();
    }

    void set_manifest(const core::Json& document) {
        std::lock_guard lock(mutex_);
        manifest_ = document.dump();
    }

    // Serves an extra body under a URL path of the file host.
    void serve(const std::string& url_path, std::string body) {
        std::lock_guard lock(mutex_);
        bodies_[url_path] = std::move(body);
    }

    // Answers requests for a URL path first; returning true means the request was answered.
    using Intercept = std::function<bool(const httplib::Request&, httplib::Response&)>;
    void intercept(const std::string& url_path, Intercept intercept) {
        std::lock_guard lock(mutex_);
        intercepts_[url_path] = std::move(intercept);
    }

    std::size_t request_count() const { return manifests_.request_count() + files_.request_count(); }

private:
    TlsHost& manifests_;
    TlsHost& files_;
    std::mutex mutex_;
    std::string manifest_ = "{}";
    std::map<std::string, std::string> bodies_;
    std::map<std::string, Intercept> intercepts_;
};

}  // namespace korva::test
