/*
 * Turns an optional remote feed into overrides for world views. The constructor trims the URL and
 * clamps the time-out. load_cache re-validates the cached file, and fetch downloads and validates
 * the feed and every asset before rewriting that cache. Both return a map keyed by world id, which
 * apply merges over the views, resolving each asset through local_asset inside assets_dir.
 */
#include "services/remote_world_content.h"

#include <QString>
#include <algorithm>

#include "app/config.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/https.h"
#include "core/limits.h"
#include "services/world_assets.h"

namespace korva::services {
namespace {

using core::Json;

// The presentation fields fetch downloads for each item; apply reads the same names when it looks
// for local copies.
const char* const ASSET_FIELDS[] = {"image", "video", "poster", "fallbackImage"};

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// When two items share an id, the first one stays, since map emplace never replaces an existing
// key.
RemoteWorlds by_id(const std::vector<Json>& items) {
    RemoteWorlds worlds;
    for (const Json& item : items) worlds.emplace(item["id"].get<std::string>(), item);
    return worlds;
}

std::string upper(const std::string& text) {
    return QString::fromStdString(text).toUpper().toStdString();
}

}  // namespace

RemoteWorldContent::RemoteWorldContent(std::string feed_url, std::filesystem::path cache_path,
                                       std::set<std::string> official_ids, double timeout,
                                       core::TransportOptions transport)
    : feed_url_(trimmed(feed_url)),
      cache_path_(std::move(cache_path)),
      official_ids_(std::move(official_ids)),
      timeout_(std::clamp(timeout, 1.0, 10.0)),
      transport_(std::move(transport)) {}

RemoteWorlds RemoteWorldContent::validate(const Json& payload) const {
    return by_id(validate_feed(payload, feed_url_, official_ids_));
}

RemoteWorlds RemoteWorldContent::load_cache() const {
    // A turned-off feed reads no cache, even when a cache file is still on disk.
    if (feed_url_.empty()) return {};
    try {
        std::optional<std::string> text = core::read_file(cache_path_);
        // When read_file gives no text, there is nothing to override and the built-in views stay.
        if (!text) return {};
        return validate(core::parse_json(*text));
    } catch (const std::exception&) {
        // A damaged cache is as good as none: the built-in views stay.
        return {};
    }
}

RemoteWorlds RemoteWorldContent::fetch() const {
    if (feed_url_.empty()) return {};
    core::HttpRequest request{
        feed_url_, "GET", {{"Accept", "application/json"}, {"User-Agent", std::string(FEED_USER_AGENT)}}, {}};
    auto response = core::open_https(request, timeout_, std::nullopt, transport_);
    std::string body;
    try {
        body = core::read_limited(*response, MAX_FEED_BYTES);
    } catch (const ValueError&) {
        // The read limit's own error is replaced by one that names the feed payload.
        throw ValueError("Remote worlds payload is too large");
    }
    // Validation runs before any download, so a bad feed leaves both the cache file and the asset
    // directory untouched.
    std::vector<Json> items = validate_feed(core::parse_json(body), feed_url_, official_ids_);
    for (const Json& item : items) {
        const Json* presentation = core::member(item, "presentation");
        if (!presentation) continue;
        for (const char* field : ASSET_FIELDS) {
            std::string url = core::string_or(*presentation, field);
            if (url.empty()) continue;
            try {
                // Each asset is filed under its item's id and field name, the same pair that apply
                // later passes to local_asset.
                download_asset(assets_dir(), item["id"].get<std::string>(), field, url, timeout_, transport_);
            } catch (const std::exception&) {
                // A video is an extra over its poster: one that cannot be taken is left out and
                // the world shows the poster. Every picture is needed.
                if (std::string_view(field) != "video") throw;
            }
        }
    }
    // Only now: the cache names nothing that is not on disk.
    app::atomic_write(cache_path_, Json{{"worlds", items}});
    return by_id(items);
}

std::vector<WorldView> RemoteWorldContent::apply(const std::vector<WorldView>& views,
                                                 const RemoteWorlds& content) const {
    std::vector<WorldView> result;
    for (const WorldView& view : views) {
        auto found = content.find(view.id());
        if (found == content.end()) {
            result.push_back(view);
            continue;
        }
        const Json& item = found->second;
        WorldView next = view;
        // Maps a field's feed URL to its local path; the branches below treat an empty path as a
        // missing file.
        auto local = [&](const Json& presentation, const char* field) {
            return local_asset(assets_dir(), view.id(), field, core::string_or(presentation, field)).string();
        };
        if (const Json* presentation = core::member(item, "presentation")) {
            // Every type other than "image", including a missing one, takes the video branch.
            if (core::string_or(*presentation, "type") == "image") {
                if (std::string image = local(*presentation, "image"); !image.empty())
                    next.presentation = WorldPresentation{"image", image, "", "", ""};
            } else {
                std::string video = local(*presentation, "video");
                std::string poster = local(*presentation, "poster");
                // When neither the video nor the poster is local, the view keeps its existing
                // presentation.
                if (!video.empty() && !poster.empty()) {
                    std::string fallback = local(*presentation, "fallbackImage");
                    // Fallback order: the feed's own fallbackImage, then the view's current image,
                    // then its current poster.
                    if (fallback.empty())
                        fallback =
                            !view.presentation.image.empty() ? view.presentation.image : view.presentation.poster;
                    next.presentation = WorldPresentation{"video", "", video, poster, fallback};
                } else if (!poster.empty()) {
                    next.presentation = WorldPresentation{"image", poster, "", "", ""};  // the video was left out
                }
            }
        }
        if (const Json* theme = core::member(item, "theme")) {
            // Missing fields take DEFAULT_ACCENT, DEFAULT_ACCENT_FOREGROUND, "light" and 0.78, and
            // the assembled theme then goes through validate().
            next.theme = WorldTheme{core::string_or(*theme, "accent", DEFAULT_ACCENT),
                                    core::string_or(*theme, "accentForeground", DEFAULT_ACCENT_FOREGROUND),
                                    core::string_or(*theme, "textMode", "light"), theme->value("overlayStrength", 0.78)}
                             .validate();
        }
        if (item.contains("name")) next.title = item["name"].get<std::string>();
        if (item.contains("season")) next.season = item["season"].get<std::string>();
        if (item.contains("description")) next.description = item["description"].get<std::string>();
        if (item.contains("category")) next.category = item["category"].get<std::string>();
        // The category is upper-cased even when the item does not set one, so the view's own
        // category is normalised as well.
        next.category = upper(next.category);
        result.push_back(std::move(next));
    }
    return result;
}

}  // namespace korva::services
