#pragma once
// A launcher release as the update service announces it, and the checks that decide whether it
// may be downloaded and installed: the address, the digest, and the signed envelope that must
// say exactly what the announcement says, for this system, newer than what runs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace korva::selfupdate {

// The largest release file.
inline constexpr std::int64_t MAX_LAUNCHER_BYTES = 209'715'200;

// The update service's manifest, its second host, and the page for releases installed by hand.
const std::string& manifest_url();
const std::string& fallback_manifest_url();
const std::string& download_page();

// Throws ValueError "Недоверенный адрес обновления" unless `url` is plain HTTPS on one of the
// two update hosts (no user, no password, port absent or 443, no fragment).
void validate_url(std::string_view url);

struct LauncherRelease {
    std::string version;
    std::string url;
    std::string sha256;
    std::string notes;
    std::int64_t size = 0;
    std::optional<core::Json> envelope;  // the signed envelope; nothing for an unsigned manifest

    // The version rule, the address and the digest form; throws ValueError.
    void validate() const;
    // The verified release payload: the envelope verifies now, the release is not withdrawn,
    // its fields equal the signed ones, it is newer than the running launcher and built for
    // this system. Throws ValueError with the first check that fails.
    core::Json authenticated() const;
};

// The release a signed payload describes, with its envelope ("version", "url", "sha256" lower-
// cased, "notes", "size"). Throws ValueError "Некорректный манифест обновления" for fields of
// the wrong type.
LauncherRelease release_from_payload(const core::Json& payload, std::optional<core::Json> envelope);

// "KORVA-Launcher-<version>" with this system's executable extension.
std::string download_file_name(std::string_view version);

}  // namespace korva::selfupdate
