/*
 * Publishes numbered releases of a modpack in two manifest forms and serves them from TLS hosts.
 * publish builds every file's bytes from its path and the release number, keys each body by host
 * name plus URL path, then under mutex_ merges the bodies into bodies_ and swaps in the new
 * file-form and archive-form manifests. The manifest handlers answer whatever manifests the last
 * publish set. The file and archive hosts answer any body published so far, sent whole or paced to
 * bytes_per_second_. Bodies are never removed, so a download started from an older manifest can
 * still finish.
 */
#include "devnet/pack_service.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "core/hasher.h"
#include "support/game_mirror.h"

namespace korva::devnet {

using core::Json;

namespace {

// Bytes that look like a packed file: `size` of them, the same for the same seed.
std::string generated(const std::string& seed, std::size_t size) {
    // The seed is the first 16 hex digits (64 bits) of the seed text's SHA-256, so the same text
    // gives the same bytes.
    std::mt19937_64 random(std::stoull(core::sha256_hex(seed).substr(0, 16), nullptr, 16));
    std::string out(size, '\0');
    // Each 64-bit draw fills eight bytes, lowest byte first, and the last draw is cut short.
    // Example: size 10 uses two draws, giving 8 bytes and then 2.
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t word = random();
        for (std::size_t b = 0; b < 8 && i + b < size; ++b) out[i + b] = static_cast<char>(word >> (8 * b));
    }
    return out;
}

// Describes one file-form file; size 0 marks a text file whose content file_content writes
// directly instead of generating bytes.
struct FileSpec {
    const char* path;
    // Copied into the manifest's mode, except that publish turns the key bindings into preserve
    // from release 2 on.
    const char* mode;
    const char* type;
    std::size_t size;
    bool changes;  // its content differs in every release
};

// The file-form world's files. Three change with every release; the key bindings are a required
// file in the first release and preserved (the player's copy kept) from the second on.
const FileSpec FILES[] = {
    {"korva-rc-version.txt", "required", "other", 0, true},
    {"mods/korva-core.jar", "required", "mod", 3 * 1024 * 1024, false},
    {"mods/korva-decor.jar", "required", "mod", 2 * 1024 * 1024, false},
    {"mods/korva-world.jar", "required", "mod", 1024 * 1024, true},
    {"mods/korva-minimap.jar", "optional", "mod", 512 * 1024, false},
    {"shaderpacks/korva-soft-light.zip", "optional", "shader", 768 * 1024, false},
    {"config/korva-core.toml", "required", "config", 0, false},
    {"config/korva-world.toml", "required", "config", 0, true},
    {"config/korva-keybinds.txt", "required", "config", 0, false},
};

// Optional groups in the file-form manifest; each names one file listed in FILES with mode
// optional. The minimap group is recommended and on by default, while the shader group declares a
// high performance impact and a minimum RAM of 6144.
Json optional_groups() {
    return Json::array({Json{{"id", "minimap"},
                             {"name", "Миникарта"},
                             {"description", "Карта в углу экрана."},
                             {"category", "interface"},
                             {"recommended", true},
                             {"defaultEnabled", true},
                             {"files", Json::array({"mods/korva-minimap.jar"})}},
                        Json{{"id", "soft-light"},
                             {"name", "Мягкий свет"},
                             {"description", "Шейдер с мягкими тенями."},
                             {"category", "graphics"},
                             {"performanceImpact", "high"},
                             {"minimumRam", 6144},
                             {"files", Json::array({"shaderpacks/korva-soft-light.zip"})}}});
}

// Joins host name and path with no separator (paths start with '/'), so the same path on the files
// host and the archive host stays as two keys.
std::string host_key(const test::TlsHost& host, const std::string& path) {
    return host.name() + path;
}

}  // namespace

// Four text files are written directly, and only the rc-version text and the world config contain
// the release. Other FILES entries get generated bytes, seeded with path#release when they change
// per release and with the bare path otherwise. Example: mods/korva-world.jar in release 2 seeds
// from mods/korva-world.jar#2. An unknown path gives empty content.
std::string PackService::file_content(const std::string& path, int release) {
    if (path == "korva-rc-version.txt") return "RIVETHOLM devnet release " + std::to_string(release) + "\n";
    if (path == "config/korva-core.toml") return "[core]\nrender_distance = 12\n";
    if (path == "config/korva-world.toml") return "[world]\nrelease = " + std::to_string(release) + "\n";
    if (path == "config/korva-keybinds.txt") return "key.korva.map=key.keyboard.m\n";
    for (const FileSpec& spec : FILES)
        if (spec.path == path) return generated(spec.changes ? path + "#" + std::to_string(release) : path, spec.size);
    return {};
}

// Zip members for the archive form: the tools jar and the config change with each release, the
// core and minimap jars stay the same, and a list file names the minimap jar.
std::map<std::string, std::string> PackService::archive_members(int release) {
    const std::string n = std::to_string(release);
    std::map<std::string, std::string> members = {
        {"mods/stonemer-core.jar", generated("stonemer-core", 2 * 1024 * 1024)},
        {"mods/stonemer-tools.jar", generated("stonemer-tools#" + n, 1024 * 1024)},
        {"mods/stonemer-minimap.jar", generated("stonemer-minimap", 256 * 1024)},
        {"config/stonemer.toml", "[build]\nrelease = " + n + "\n"},
        {".vivuzuvi-optional-mods.txt", "mods/stonemer-minimap.jar\n"},
    };
    // The first release carries a legacy mod; later ones drop it and say so.
    if (release == 1)
        members["mods/stonemer-legacy.jar"] = generated("stonemer-legacy", 128 * 1024);
    else
        members[".vivuzuvi-delete.txt"] = "mods/stonemer-legacy.jar\n";
    return members;
}

// Manifests are read through the locked getters on every request, so the request after a publish
// sees the new release.
PackService::PackService(PackHosts hosts, PackWorlds worlds, std::int64_t bytes_per_second)
    : hosts_(hosts), worlds_(std::move(worlds)), bytes_per_second_(bytes_per_second) {
    hosts_.manifest_file_form.server().Get(hosts_.file_form_path,
                                           [this](const httplib::Request&, httplib::Response& res) {
                                               res.set_content(file_form_manifest().dump(2), "application/json");
                                           });
    hosts_.manifest_archive_form.server().Get(hosts_.archive_form_path,
                                              [this](const httplib::Request&, httplib::Response& res) {
                                                  res.set_content(archive_form_manifest().dump(2), "application/json");
                                              });
    serve_from(hosts_.files);
    serve_from(hosts_.archives);
}

void PackService::serve_from(test::TlsHost& host) {
    // The lookup key uses this host's name, so a body published for the files host is not served
    // from the archive host. An unpublished path answers 404 with plain text.
    host.server().Get(R"(/packs/.*)", [this, &host](const httplib::Request& req, httplib::Response& res) {
        std::shared_ptr<const std::string> body;
        {
            std::lock_guard lock(mutex_);
            auto found = bodies_.find(host_key(host, req.path));
            if (found != bodies_.end()) body = found->second;
        }
        if (!body) {
            res.status = 404;
            res.set_content("not published", "text/plain");
            return;
        }
        serve_body(res, body);
    });
}

void PackService::serve_body(httplib::Response& res, std::shared_ptr<const std::string> body) const {
    // A rate of zero or below sends the whole body at once.
    if (bytes_per_second_ <= 0) return res.set_content(*body, "application/octet-stream");
    // Paced in slices of a tenth of a second; ranges are cut from the same provider.
    const std::size_t slice = static_cast<std::size_t>(std::max<std::int64_t>(bytes_per_second_ / 10, 4096));
    res.set_content_provider(body->size(), "application/octet-stream",
                             [body, slice](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 // Writes the smallest of one slice, the requested length and what
                                 // remains after offset; the provider is called again from the new
                                 // offset until the requested length is sent.
                                 std::size_t count = std::min({slice, length, body->size() - offset});
                                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                 return sink.write(body->data() + offset, count);
                             });
}

int PackService::publish(int number) {
    Json files = Json::array();
    std::map<std::string, std::shared_ptr<const std::string>> bodies;
    for (const FileSpec& spec : FILES) {
        std::string mode = spec.mode;
        // The key bindings are required in release 1 and preserve from release 2 on.
        if (std::string(spec.path) == "config/korva-keybinds.txt" && number > 1) mode = "preserve";
        auto content = std::make_shared<const std::string>(file_content(spec.path, number));
        const std::string digest = core::sha256_hex(*content);
        // Content-addressed: a file that did not change keeps its address from release to release.
        const std::string url_path = "/packs/rivetholm/" + digest.substr(0, 16) + "/" +
                                     std::string(spec.path).substr(std::string(spec.path).rfind('/') + 1);
        bodies[host_key(hosts_.files, url_path)] = content;
        files.push_back(Json{{"path", spec.path},
                             {"url", hosts_.files.url(url_path)},
                             {"sha256", digest},
                             {"size", content->size()},
                             {"type", spec.type},
                             {"mode", mode}});
    }
    // The version string ends in the release number and is shared by both manifests and by the
    // archive's path.
    const std::string version = "2026.1." + std::to_string(number);
    Json file_form = {
        {"schemaVersion", 2},
        {"version", version},
        {"pack", "korva-main"},
        {"minecraft", worlds_.game_version},
        {"loader", worlds_.loader},
        {"loader_version", worlds_.loader_version},
        {"minecraft_server", worlds_.file_form_server},
        {"displayName", "RIVETHOLM"},
        {"seasonName", "Сезон разработки"},
        {"changelog", "Выпуск " + std::to_string(number) + " локальной сети разработки."},
        {"files", files},
        {"optionalMods", optional_groups()},
    };

    // One zip per release at a path that contains its version, so each release's archive has its
    // own key.
    const std::string archive = test::zip_bytes(archive_members(number));
    const std::string archive_path = "/packs/building/pack-" + version + ".zip";
    bodies[host_key(hosts_.archives, archive_path)] = std::make_shared<const std::string>(archive);
    Json archive_form = {
        {"version", version},
        {"url", hosts_.archives.url(archive_path)},
        {"sha256", core::sha256_hex(archive)},
        {"changelog", "Выпуск " + std::to_string(number) + " локальной сети разработки."},
        {"minecraft_server", worlds_.archive_form_server},
    };

    // Everything above is built without the lock; only the merge and the swap hold it, so each
    // manifest read sees either the old release or the new one, never a partial one.
    std::lock_guard lock(mutex_);
    // Earlier releases stay downloadable: a launcher that read the old manifest a moment ago
    // finishes its download.
    for (auto& [key, body] : bodies) bodies_[key] = body;
    file_form_ = std::move(file_form);
    archive_form_ = std::move(archive_form);
    // release_ takes whatever number is passed in; nothing here checks that it grows.
    release_ = number;
    return number;
}

int PackService::release() const {
    std::lock_guard lock(mutex_);
    return release_;
}

// Answers a copy made under the lock, so the handler can dump it after the lock is released.
Json PackService::file_form_manifest() const {
    std::lock_guard lock(mutex_);
    return file_form_;
}

Json PackService::archive_form_manifest() const {
    std::lock_guard lock(mutex_);
    return archive_form_;
}

}  // namespace korva::devnet
