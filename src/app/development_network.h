#pragma once
// A development build can be pointed at a local stand-in of the network: a JSON file named by
// KORVA_DEVNET_FILE gives the stand-in's CA certificate and the loopback addresses its host names
// are pinned to. They become the transport default of every connection, game server pings
// included. A release build (KORVA_RELEASE_BUILD) never reads the variable. Certificates are
// checked as always, against the system's trust store and the stand-in's CA.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/transport_options.h"

namespace korva::app {

inline constexpr std::string_view DEVNET_FILE_VARIABLE = "KORVA_DEVNET_FILE";

// Reads a development network file:
//   {"caFile": "/abs/ca.pem", "hosts": {"api.korva.example": "127.42.0.1", ...}}
// Throws ValueError naming the file and the problem for anything else: unreadable or not JSON,
// a CA path that is not an absolute path of an existing file, a host name that is not lower-case
// letters, digits, dots and hyphens, an address that is not an IPv4 loopback address, or a
// "catalogueKey" or "releaseKey" that is not a key id and 64 lower-case hex digits.
core::TransportOptions read_development_network(const std::filesystem::path& file);

// The key the stand-in signs its world catalogue with, trusted by a development build beside
// the packaged keys.
struct DevelopmentCatalogueKey {
    std::string key_id;      // 1 to 64 of A-Z, a-z, 0-9, ".", "_" and "-"
    std::string public_key;  // 64 lower-case hexadecimal digits

    bool operator==(const DevelopmentCatalogueKey&) const = default;
};

// The optional member "catalogueKey": {"keyId": "...", "publicKey": "<64 hex>"} of a development
// network file; nothing when it is absent. Throws the ValueErrors of read_development_network.
std::optional<DevelopmentCatalogueKey> read_development_catalogue_key(const std::filesystem::path& file);

// In a development build with KORVA_DEVNET_FILE set, that file's catalogue key; nothing
// otherwise. A release build never reads the file.
std::optional<DevelopmentCatalogueKey> development_catalogue_key();

// The optional member "releaseKey": {"keyId": "...", "publicKey": "<64 hex>"}: the one key the
// stand-in signs launcher releases with, trusted by a development build beside the packaged
// release keys. Nothing when it is absent; throws the ValueErrors of read_development_network.
std::optional<DevelopmentCatalogueKey> read_development_release_key(const std::filesystem::path& file);

// In a development build with KORVA_DEVNET_FILE set, that file's release key; nothing otherwise.
std::optional<DevelopmentCatalogueKey> development_release_key();

// In a development build with KORVA_DEVNET_FILE set, whether the file says this build is to act
// as the packaged launcher executable: {"selfUpdate": {"packaged": true}}. Nothing otherwise,
// and nothing for a file that cannot be read.
std::optional<bool> development_packaged();

// In a development build with KORVA_DEVNET_FILE set, the file's setting of a feature flag:
// {"features": {"controlCenter": true}}, a JSON truth value, overrides the packaged flag so the
// stand-in can offer what a player channel keeps off. Nothing otherwise, and nothing for a file
// that cannot be read (feature queries never fail).
std::optional<bool> development_feature(std::string_view name);

// In a development build with KORVA_DEVNET_FILE set, reads that file and makes it the transport
// default; answers whether it did. Throws read_development_network's errors.
bool use_development_network();

// Whether this binary honours KORVA_DEVNET_FILE at all.
bool development_network_allowed();

}  // namespace korva::app
