#pragma once
// The world content feed on the stand-in's public site: every built-in world with a name, a
// season, a status, its live player count and a picture the stand-in paints itself (kept in its
// folder after the first start, since painting takes a moment).

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/json.h"
#include "devnet/player_counts.h"
#include "support/tls_bench.h"

namespace korva::devnet {

struct FeedWorld {
    std::string id;
    std::string name;
    std::string status;  // as the feed states it: "online", "closed", "maintenance", ...
    std::string accent;  // "#rrggbb"
};

class WorldFeed {
public:
    static constexpr const char* PATH = "/api/launcher/worlds-feed.json";

    WorldFeed(test::TlsHost& site, std::vector<FeedWorld> worlds, const PlayerCounts& counts,
              const std::filesystem::path& picture_dir);

    std::string url() const { return site_.url(PATH); }
    core::Json payload() const;

private:
    test::TlsHost& site_;
    std::vector<FeedWorld> worlds_;
    const PlayerCounts& counts_;
};

// The picture of a world as PNG bytes, painted once and kept in `dir`.
std::string world_picture(const std::string& world_id, const std::filesystem::path& dir);

}  // namespace korva::devnet
