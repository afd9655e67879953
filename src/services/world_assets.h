#pragma once
// The local cache of a feed's pictures and videos: one file per world, field and URL, downloaded
// through the HTTPS policy and played or shown only from disk.

#include <filesystem>
#include <string>

#include "core/transport_options.h"

namespace korva::services {

// The cache file of one asset (`<world>-<field>-<url hash><suffix>`). Throws ValueError for a URL
// whose path has no accepted extension for its field.
std::filesystem::path asset_file(const std::filesystem::path& assets_dir, const std::string& world_id,
                                 const std::string& field, const std::string& url);

// The asset's file when it is cached, else an empty path (also for unaccepted URLs).
std::filesystem::path local_asset(const std::filesystem::path& assets_dir, const std::string& world_id,
                                  const std::string& field, const std::string& url);

// Makes sure the asset is cached: a cached file of an acceptable size is kept, anything else is
// downloaded and replaced atomically. Throws ValueError with the feed's messages.
void download_asset(const std::filesystem::path& assets_dir, const std::string& world_id, const std::string& field,
                    const std::string& url, double timeout, const core::TransportOptions& transport);

}  // namespace korva::services
