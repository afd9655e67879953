#pragma once
// The optional remote feed that overrides the presentation of the network's own worlds. The feed
// is validated strictly, its pictures and videos are downloaded once into a local cache, and its
// last fully downloaded content is kept on disk so the window can start without the network.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/transport_options.h"
#include "services/world_view.h"

namespace korva::services {

inline constexpr std::int64_t MAX_FEED_BYTES = 1'048'576;
inline constexpr std::int64_t MAX_WORLD_IMAGE_BYTES = 16'777'216;
inline constexpr std::int64_t MAX_WORLD_VIDEO_BYTES = 256 * 1024 * 1024;
inline constexpr std::size_t MAX_FEED_TEXT_CHARS = 600;
inline constexpr std::string_view FEED_USER_AGENT = "KORVA-Launcher/Private-Global-Update";

// World id → validated feed item (a JSON object in the form the cache file keeps).
using RemoteWorlds = std::map<std::string, core::Json>;

// Validates a feed payload against the feed URL's origin and the official world ids; the items
// come back in feed order. The first violation throws ValueError and nothing is kept.
std::vector<core::Json> validate_feed(const core::Json& payload, const std::string& feed_url,
                                      const std::set<std::string>& official_ids);

class RemoteWorldContent {
public:
    // An empty (after trimming) feed URL turns the feed off. The time-out is clamped to 1-10 s.
    RemoteWorldContent(std::string feed_url, std::filesystem::path cache_path, std::set<std::string> official_ids,
                       double timeout = 4.0, core::TransportOptions transport = {});

    RemoteWorlds validate(const core::Json& payload) const;
    // The cached content, or nothing on any problem.
    RemoteWorlds load_cache() const;
    // Fetches and validates the feed, downloads every picture and video, then rewrites the cache.
    // A video that cannot be downloaded is left out (its world shows the poster); any other
    // failure throws and leaves the cache as it was.
    RemoteWorlds fetch() const;
    // The views with the content applied; worlds without an item stay as they are. A video item
    // whose video is not cached shows its poster as a picture.
    std::vector<WorldView> apply(const std::vector<WorldView>& views, const RemoteWorlds& content) const;

    const std::string& feed_url() const { return feed_url_; }
    double timeout() const { return timeout_; }
    std::filesystem::path assets_dir() const { return cache_path_.parent_path() / "world-assets"; }

private:
    std::string feed_url_;
    std::filesystem::path cache_path_;
    std::set<std::string> official_ids_;
    double timeout_;
    core::TransportOptions transport_;
};

}  // namespace korva::services
