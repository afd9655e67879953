#include "app/development_network.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "core/ed25519.h"
#include "core/encoding.h"
#include "core/environment.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/json.h"

#ifndef KORVA_RELEASE_BUILD
#define KORVA_RELEASE_BUILD 0
#endif

namespace korva::app {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_FILE_BYTES = 64 * 1024;

[[noreturn]] void refuse(const fs::path& file, const std::string& problem) {
    throw ValueError("Development network file " + file.string() + ": " + problem);
}

bool valid_host_name(const std::string& name) {
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.back() == '.') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
    return name.find("..") == std::string::npos;
}

// A dotted quad 127.x.y.z: four decimal parts of 0 to 255 without leading zeros.
bool loopback_address(std::string_view address) {
    int parts = 0;
    unsigned first = 0;
    while (true) {
        const std::size_t end = std::min(address.find('.'), address.size());
        const std::string_view part = address.substr(0, end);
        unsigned value = 0;
        auto [stop, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0') || ec != std::errc() ||
            stop != part.data() + part.size() || value > 255)
            return false;
        if (parts++ == 0) first = value;
        if (end == address.size()) break;
        address.remove_prefix(end + 1);
    }
    return parts == 4 && first == 127;
}

core::Json read_document(const fs::path& file) {
    std::optional<std::string> text;
    try {
        text = core::read_file(file);
    } catch (const FileSystemError&) {
    }
    if (!text) refuse(file, "cannot be read");
    if (text->size() > MAX_FILE_BYTES) refuse(file, "larger than 64 KiB");
    try {
        return core::parse_json(*text);
    } catch (const ValueError& e) {
        refuse(file, std::string("not JSON (") + e.what() + ")");
    }
}

bool valid_key_id(const std::string& id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

std::optional<DevelopmentCatalogueKey> key_of(const fs::path& file, const core::Json& document,
                                              const std::string& name) {
    auto member = document.find(name);
    if (member == document.end()) return std::nullopt;
    const std::string key_id = core::string_or(*member, "keyId");
    const std::string public_key = core::string_or(*member, "publicKey");
    if (!member->is_object() || !valid_key_id(key_id) || !core::is_lower_hex(public_key, core::ED25519_KEY_BYTES))
        refuse(file, "\"" + name + "\" must be {\"keyId\": \"<name>\", \"publicKey\": \"<64 lower-case hex digits>\"}");
    return DevelopmentCatalogueKey{key_id, public_key};
}

// The development network file, in a development build whose environment names one.
std::optional<fs::path> development_file() {
    if (!development_network_allowed()) return std::nullopt;
    std::optional<std::string> file = core::env(DEVNET_FILE_VARIABLE);
    if (!file || file->empty()) return std::nullopt;
    return fs::path(*file);
}

// A truth value at document[group][name] of the development network file; nothing when there
// is no file, it cannot be read, or the value is not a truth value.
std::optional<bool> development_switch(std::string_view group, std::string_view name) {
    std::optional<fs::path> file = development_file();
    if (!file) return std::nullopt;
    try {
        const core::Json document = read_document(*file);
        const core::Json* members = document.is_object() ? core::member(document, group) : nullptr;
        const core::Json* value = members && members->is_object() ? core::member(*members, name) : nullptr;
        if (value && value->is_boolean()) return value->get<bool>();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

core::TransportOptions read_development_network(const fs::path& file) {
    const core::Json document = read_document(file);
    if (!document.is_object()) refuse(file, "not a JSON object");

    core::TransportOptions options;
    auto ca = document.find("caFile");
    if (ca == document.end() || !ca->is_string() || ca->get<std::string>().empty())
        refuse(file, "\"caFile\" must name the stand-in's CA certificate");
    options.extra_ca_file = fs::path(ca->get<std::string>());
    std::error_code error;
    if (!options.extra_ca_file.is_absolute() || !fs::is_regular_file(options.extra_ca_file, error))
        refuse(file, "\"caFile\" is not an absolute path of an existing file: " + options.extra_ca_file.string());

    auto hosts = document.find("hosts");
    if (hosts == document.end() || !hosts->is_object() || hosts->empty())
        refuse(file, "\"hosts\" must map host names to addresses");
    for (const auto& [name, address] : hosts->items()) {
        if (!valid_host_name(name)) refuse(file, "invalid host name \"" + name + "\"");
        if (!address.is_string() || !loopback_address(address.get<std::string>()))
            refuse(file, "the address of " + name + " must be an IPv4 loopback address (127.x.y.z)");
        options.pins[name] = address.get<std::string>();
    }
    key_of(file, document, "catalogueKey");
    key_of(file, document, "releaseKey");
    return options;
}

std::optional<DevelopmentCatalogueKey> read_development_catalogue_key(const fs::path& file) {
    const core::Json document = read_document(file);
    if (!document.is_object()) refuse(file, "not a JSON object");
    return key_of(file, document, "catalogueKey");
}

std::optional<DevelopmentCatalogueKey> read_development_release_key(const fs::path& file) {
    const core::Json document = read_document(file);
    if (!document.is_object()) refuse(file, "not a JSON object");
    return key_of(file, document, "releaseKey");
}

std::optional<DevelopmentCatalogueKey> development_catalogue_key() {
    std::optional<fs::path> file = development_file();
    if (!file) return std::nullopt;
    return read_development_catalogue_key(*file);
}

std::optional<DevelopmentCatalogueKey> development_release_key() {
    std::optional<fs::path> file = development_file();
    if (!file) return std::nullopt;
    return read_development_release_key(*file);
}

std::optional<bool> development_feature(std::string_view name) {
    return development_switch("features", name);
}

std::optional<bool> development_packaged() {
    return development_switch("selfUpdate", "packaged");
}

bool development_network_allowed() {
    return KORVA_RELEASE_BUILD == 0;
}

bool use_development_network() {
    if (!development_network_allowed()) return false;
    std::optional<std::string> file = core::env(DEVNET_FILE_VARIABLE);
    if (!file || file->empty()) return false;
    core::set_default_transport(read_development_network(*file));
    return true;
}

}  // namespace korva::app
