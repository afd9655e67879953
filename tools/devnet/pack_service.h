#pragma once
// The network's modpack hosts on the stand-in: one world's manifest in the file form (files on
// the CDN host, content-addressed, with optional groups and a preserved entry) and another's in
// the archive form (one ZIP on the release host, with optional and delete lists). Every release
// is generated from its number; publishing the next one changes only a few of its files, so an
// update can be watched replacing just those.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/json.h"
#include "support/tls_bench.h"

namespace korva::devnet {

struct PackHosts {
    test::TlsHost& manifest_file_form;  // serves the file-form world's manifest
    std::string file_form_path;
    test::TlsHost& manifest_archive_form;
    std::string archive_form_path;
    test::TlsHost& files;     // the file-form world's files
    test::TlsHost& archives;  // the archive-form world's archives
};

struct PackWorlds {
    std::string file_form_server;  // the game server address each manifest names
    std::string archive_form_server;
    // What the file-form manifest asks of the game (the archive form names nothing).
    std::string game_version;
    std::string loader;
    std::string loader_version;
};

class PackService {
public:
    // `bytes_per_second` slows every file download down (0: as fast as loopback goes), so
    // progress can be seen in the window.
    PackService(PackHosts hosts, PackWorlds worlds, std::int64_t bytes_per_second = 0);

    // Publishes release `number` for both worlds and answers it.
    int publish(int number);
    int publish_next() { return publish(release() + 1); }
    int release() const;

    // The manifests as served now.
    core::Json file_form_manifest() const;
    core::Json archive_form_manifest() const;

    // The content a published file-form path has in `release`, and the archive's members.
    static std::string file_content(const std::string& path, int release);
    static std::map<std::string, std::string> archive_members(int release);

private:
    void serve_from(test::TlsHost& host);
    void serve_body(httplib::Response& res, std::shared_ptr<const std::string> body) const;

    PackHosts hosts_;
    PackWorlds worlds_;
    std::int64_t bytes_per_second_;
    mutable std::mutex mutex_;
    int release_ = 0;
    core::Json file_form_ = core::Json::object();
    core::Json archive_form_ = core::Json::object();
    std::map<std::string, std::shared_ptr<const std::string>> bodies_;  // "host/path" -> bytes
};

}  // namespace korva::devnet
