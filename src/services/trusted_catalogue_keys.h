#pragma once
// The keys whose catalogue signatures the launcher believes. They come with the launcher, in the
// packaged file assets/catalogue-keys.json ({"keys": {"<key id>": "<64 lower-case hex digits>"}}),
// never from anything fetched; a development build also trusts the key of the development
// network's stand-in.

#include <filesystem>
#include <optional>
#include <string_view>

#include "app/development_network.h"
#include "services/catalogue_envelope.h"

namespace korva::services {

inline constexpr std::string_view CATALOGUE_KEYS_ASSET = "catalogue-keys.json";

// The keys of a keys file. Throws ValueError "Catalogue keys file <path>: <problem>" when it is
// missing, unreadable, not JSON, not {"keys": {...}}, or names a key with an empty id or a text
// that is not 64 lower-case hexadecimal digits.
TrustedCatalogueKeys read_trusted_catalogue_keys(const std::filesystem::path& file);

// The keys of `packaged_file` plus the development key when one is given. Throws
// read_trusted_catalogue_keys's errors, and ValueError when the development key reuses the id
// of a packaged key.
TrustedCatalogueKeys trusted_catalogue_keys(const std::filesystem::path& packaged_file,
                                            const std::optional<app::DevelopmentCatalogueKey>& development_key);

// The launcher's own: the packaged keys file, plus in a development build the development
// network file's catalogue key.
TrustedCatalogueKeys trusted_catalogue_keys();

}  // namespace korva::services
