#include "fuzz/targets.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "app/catalog.h"
#include "app/config.h"
#include "app/deployment.h"
#include "core/canonical_json.h"
#include "core/ed25519.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "core/hasher.h"
#include "core/json.h"
#include "core/limits.h"
#include "core/path_policy.h"
#include "delivery/curseforge_pack.h"
#include "delivery/manifest.h"
#include "fuzz/fuzz_support.h"
#include "launch/assets.h"
#include "launch/install_profile.h"
#include "launch/launch_command.h"
#include "launch/libraries.h"
#include "launch/nbt_io.h"
#include "launch/status_reply.h"
#include "launch/version_json.h"
#include "launch/visual_defaults.h"
#include "selfupdate/envelope.h"
#include "selfupdate/release.h"
#include "selfupdate/self_updater.h"
#include "services/catalogue_envelope.h"
#include "services/remote_world_content.h"

namespace korva::fuzz {

namespace {

namespace fs = std::filesystem;
using core::Json;

// The private key (its seed) the targets sign with, so that the fuzzer reaches the checks behind
// the signature; the targets trust its public key under FUZZ_KEY_ID.
const std::string FUZZ_PRIVATE_KEY(core::ED25519_KEY_BYTES, '\x4b');
constexpr std::string_view FUZZ_KEY_ID = "fuzz";

// A fixed moment inside any sensible validity window, so that a run does not depend on the clock.
constexpr std::int64_t FUZZ_NOW_SECONDS = 1'790'000'000;

std::map<std::string, std::string> fuzz_keys() {
    return {{std::string(FUZZ_KEY_ID), core::hex_encode(core::ed25519_public_key(FUZZ_PRIVATE_KEY))}};
}

// Adds a valid "signature" over the canonical form of the member `signed_member` when the envelope
// carries none, so that a signature is checked as sent only when the input sends one.
void sign_when_unsigned(Json& envelope, std::string_view signed_member) {
    if (!envelope.is_object() || envelope.contains("signature")) return;
    const Json* payload = core::member(envelope, signed_member);
    if (!payload) return;
    envelope["signature"] = core::base64_encode(core::ed25519_sign(FUZZ_PRIVATE_KEY, core::canonical_json(*payload)));
}

// An empty folder of this process for the targets whose parser reads a file: emptied before each
// input, so that no input sees what an earlier one left.
const fs::path& scratch_dir() {
    static const ProcessFolder scratch("scratch");
    const fs::path& dir = scratch.path();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// `bytes` written to `relative` below a fresh scratch folder, which is answered.
fs::path scratch_with(std::string_view relative, std::string_view bytes) {
    const fs::path& dir = scratch_dir();
    const fs::path file = dir / relative;
    fs::create_directories(file.parent_path());
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) throw std::runtime_error("fuzz: cannot write " + file.string());
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return dir;
}

// The machine the version targets resolve rules for.
const launch::RuleContext LINUX_MACHINE{"linux", "x86_64", "6.1.0", {{"has_custom_resolution", true}}};

// The bytes as a stream that hands them over in pieces of 1 to 13 bytes, the pattern chosen by
// the first byte.
class PiecewiseSource final : public core::ByteSource {
public:
    explicit PiecewiseSource(std::string_view bytes) : seed_(bytes.empty() ? 0 : std::uint8_t(bytes[0])), rest_(bytes) {
        if (!rest_.empty()) rest_.remove_prefix(1);
    }

    std::size_t read_some(char* buffer, std::size_t size) override {
        const std::size_t piece = 1 + (seed_ + 7 * pieces_++) % 13;
        const std::size_t count = std::min({piece, size, rest_.size()});
        std::copy_n(rest_.data(), count, buffer);
        rest_.remove_prefix(count);
        return count;
    }

private:
    std::uint8_t seed_;
    std::size_t pieces_ = 0;
    std::string_view rest_;
};

// Collects what is written to it.
class StringSink final : public core::ByteSink {
public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

}  // namespace

void fuzz_manifest(std::string_view bytes) {
    static const std::string url =
        "https://" + std::string(app::deployment::PRIMARY_SERVICE_HOST) + "/api/launcher/modpacks/world";
    refusals_of<ValueError>([&] { delivery::parse_manifest(delivery::manifest_document(bytes), url); });
}

void fuzz_release(std::string_view bytes) {
    refusals_of<ValueError>([&] {
        Json answer = core::parse_json(bytes);
        sign_when_unsigned(answer, "release");
        const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(FUZZ_NOW_SECONDS));
        selfupdate::announced_release(
            answer, [&now](const Json& envelope) { return selfupdate::verify_envelope(envelope, fuzz_keys(), now); });
    });
}

void fuzz_catalogue(std::string_view bytes) {
    refusals_of<ValueError>([&] {
        Json envelope = core::parse_json(bytes);
        sign_when_unsigned(envelope, "catalogue");
        services::verify_catalogue_envelope(envelope, fuzz_keys(), FUZZ_NOW_SECONDS);
    });
}

void fuzz_nbt(std::string_view bytes) {
    refusals_of<ValueError>([&] {
        const launch::nbt::Compound root = launch::nbt::read_file(bytes);
        launch::nbt::write_file(root);
    });
}

void fuzz_ping(std::string_view bytes) {
    refusals_of<ValueError>([&] {
        PiecewiseSource reply(bytes);
        launch::parse_status_text(launch::read_status_text(reply));
    });
}

void fuzz_body(std::string_view bytes) {
    if (bytes.size() < 2) return;
    const std::int64_t limit = std::uint8_t(bytes[1]) * 8;
    const std::string_view content = bytes.substr(2);
    const std::string stream = std::string(1, bytes[0]) + std::string(content);
    const bool fits = std::int64_t(content.size()) <= limit;
    try {
        PiecewiseSource source(stream);
        fault_unless(core::read_limited(source, limit) == content && fits);
    } catch (const ValueError&) {
        fault_unless(!fits);
    }
    StringSink sink;
    core::Hasher digest;
    try {
        PiecewiseSource source(stream);
        fault_unless(core::copy_limited(source, sink, limit, &digest) == std::int64_t(content.size()) && fits);
        fault_unless(sink.text == content && digest.hex_digest() == core::sha256_hex(content));
    } catch (const ValueError&) {
        // Nothing past the limit is written before the refusal.
        fault_unless(!fits && std::int64_t(sink.text.size()) <= limit &&
                     content.substr(0, sink.text.size()) == sink.text);
    }
}

void fuzz_version(std::string_view bytes) {
    const fs::path game_dir = scratch_with("versions/fuzz/fuzz.json", bytes);
    auto resolve = [](const Json& version) {
        launch::resolve_libraries(version, LINUX_MACHINE);
        launch::asset_index_file(version);
        launch::asset_index_id(version);
        launch::declares_quick_play(version);
    };
    refusals_of<ValueError, NotFoundError>([&] { resolve(launch::load_version(game_dir, "fuzz")); });
    // A loader profile over its game version: the input as both, so that the merge is reached
    // without a second input.
    refusals_of<ValueError>([&] {
        if (std::optional<Json> version = launch::read_installed_version(game_dir, "fuzz"))
            resolve(launch::merge_versions(*version, *version));
    });
}

void fuzz_asset_index(std::string_view bytes) {
    refusals_of<ValueError>([&] { launch::asset_files(launch::parse_asset_index("fuzz", bytes)); });
}

void fuzz_install_profile(std::string_view bytes) {
    const fs::path& game_dir = scratch_dir();
    refusals_of<ValueError>([&] {
        const launch::ProfileContext context{
            game_dir, game_dir / "installer.jar", "1.21.1", "versions/1.21.1/1.21.1.jar",
            [&](const std::string& member) { return core::checked_path(game_dir, "installer-data/" + member); }};
        launch::client_processors(core::parse_json(bytes), context);
    });
}

void fuzz_launcher_config(std::string_view bytes) {
    const fs::path dir = scratch_with("launcher.json", bytes);
    refusals_of<ValueError>([&] { app::migrate_private_config(dir / "launcher.json", app::official_world_ids()); });
}

void fuzz_projects(std::string_view bytes) {
    const fs::path dir = scratch_with("projects.json", bytes);
    refusals_of<ValueError>([&] { app::ProjectCatalog(dir / "projects.json").load(); });
}

void fuzz_options(std::string_view bytes) {
    const fs::path game_dir = scratch_with(launch::OPTIONS_FILE, bytes);
    refusals_of<ValueError>([&] { launch::ensure_visual_defaults(game_dir); });
}

void fuzz_feed(std::string_view bytes) {
    static const std::string feed_url = "https://" + std::string(app::deployment::PUBLIC_SITE_HOST) + "/worlds.json";
    static const std::set<std::string> official = {"main", "building", "tech"};
    refusals_of<ValueError>([&] {
        // What the launcher reads of each item it keeps.
        for (const Json& item : services::validate_feed(core::parse_json(bytes), feed_url, official)) {
            item.at("id").get<std::string>();
            if (const Json* presentation = core::member(item, "presentation"))
                for (const char* field : {"image", "video", "poster", "fallbackImage"})
                    core::string_or(*presentation, field);
        }
    });
}

void fuzz_curseforge_pack(std::string_view bytes) {
    const fs::path dir = scratch_with("pack.zip", bytes);
    refusals_of<ValueError>([&] { delivery::inspect_pack(dir / "pack.zip"); });
}

std::span<const Target> all_targets() {
    static constexpr std::array<Target, 20> targets{{
        {"manifest", fuzz_manifest},
        {"release", fuzz_release},
        {"catalogue", fuzz_catalogue},
        {"nbt", fuzz_nbt},
        {"ping", fuzz_ping},
        {"body", fuzz_body},
        {"version", fuzz_version},
        {"asset_index", fuzz_asset_index},
        {"install_profile", fuzz_install_profile},
        {"launcher_config", fuzz_launcher_config},
        {"projects", fuzz_projects},
        {"options", fuzz_options},
        {"feed", fuzz_feed},
        {"curseforge_pack", fuzz_curseforge_pack},
        {"modrinth", fuzz_modrinth},
        {"curseforge_metadata", fuzz_curseforge_metadata},
        {"account", fuzz_account},
        {"instance_archive", fuzz_instance_archive},
        {"pack_archive", fuzz_pack_archive},
        {"control_plane", fuzz_control_plane},
    }};
    return targets;
}

}  // namespace korva::fuzz
