/*
 * Caches a feed's posters and videos on disk. kind_of picks the accepted suffixes, media types,
 * size limit and messages for a field. asset_file derives the cache name from world, field and
 * URL, and local_asset reports a cached file without any request. download_asset fetches over
 * open_https, checks the content type and body size, and writes a staged file that takes the cache
 * name only after the whole body has arrived.
 */
#include "services/world_assets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/hasher.h"
#include "core/https.h"
#include "core/limits.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "services/remote_world_content.h"

namespace korva::services {
namespace {

// Everything that differs between image and video assets: URL suffixes, Content-Type media types,
// byte limit, the three ValueError messages and the Accept header.
struct AssetKind {
    std::vector<std::string_view> suffixes;
    std::vector<std::string_view> media_types;
    std::int64_t limit;
    const char* bad_suffix;
    const char* bad_type;
    const char* bad_size;
    const char* accept;
};

const AssetKind& kind_of(const std::string& field) {
    static const AssetKind image{{".jpg", ".jpeg", ".png", ".webp"},
                                 {"image/png", "image/jpeg", "image/webp"},
                                 MAX_WORLD_IMAGE_BYTES,
                                 "Remote poster must use PNG, JPEG or WebP",
                                 "Remote poster has an unsupported content type",
                                 "Remote poster is empty or too large",
                                 "image/webp,image/png,image/jpeg"};
    // Videos are cached like pictures, so the player never streams from a host it was not checked for.
    static const AssetKind video{{".mp4", ".webm"},
                                 {"video/mp4", "video/webm"},
                                 MAX_WORLD_VIDEO_BYTES,
                                 "Remote video must use MP4 or WebM",
                                 "Remote video has an unsupported content type",
                                 "Remote video is empty or too large",
                                 "video/webm,video/mp4"};
    // Any field other than "video" is treated as an image.
    return field == "video" ? video : image;
}

// The lower-cased path of an https URL, without query or fragment.
std::string url_path(const std::string& url) {
    // Query and fragment are cut off first, so a query such as "?v=.mp4" cannot supply the suffix.
    std::string rest = url.substr(0, url.find_first_of("?#"));
    auto scheme = rest.find("://");
    auto slash = rest.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return slash == std::string::npos ? std::string() : core::ascii_lower(rest.substr(slash));
}

std::string suffix_of(const std::string& url, const AssetKind& kind) {
    std::string path = url_path(url);
    // The listed spelling is returned, so "/Poster.JPEG" yields ".jpeg" and cache names end in
    // lower case.
    for (std::string_view suffix : kind.suffixes) {
        if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            return std::string(suffix);
    }
    throw ValueError(kind.bad_suffix);
}

std::int64_t cached_size(const std::filesystem::path& file) {
    std::error_code error;
    auto status = std::filesystem::symlink_status(file, error);
    // symlink_status does not follow links. A link, a directory, or a file whose size cannot be
    // read all count as size 0, and callers treat 0 as not cached.
    if (error || !std::filesystem::is_regular_file(status)) return 0;
    auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

std::filesystem::path asset_file(const std::filesystem::path& assets_dir, const std::string& world_id,
                                 const std::string& field, const std::string& url) {
    std::string suffix = suffix_of(url, kind_of(field));
    // The first 16 hex digits of the URL's SHA-256 tell apart different URLs for the same world
    // and field. For example, world "main", field "image" and a .png URL give "main-image-<16 hex
    // digits>.png".
    return assets_dir / (world_id + "-" + field + "-" + core::sha256_hex(url).substr(0, 16) + suffix);
}

std::filesystem::path local_asset(const std::filesystem::path& assets_dir, const std::string& world_id,
                                  const std::string& field, const std::string& url) {
    try {
        std::filesystem::path file = asset_file(assets_dir, world_id, field, url);
        // A zero-length file is reported as not cached. A URL without an accepted suffix falls
        // through to the catch and also yields an empty path.
        return cached_size(file) > 0 ? file : std::filesystem::path();
    } catch (const ValueError&) {
        return {};
    }
}

void download_asset(const std::filesystem::path& assets_dir, const std::string& world_id, const std::string& field,
                    const std::string& url, double timeout, const core::TransportOptions& transport) {
    const AssetKind& kind = kind_of(field);
    std::filesystem::path target = asset_file(assets_dir, world_id, field, url);
    std::int64_t size = cached_size(target);
    // A cached file of 1 to limit bytes is kept without a request. An empty or oversized file is
    // downloaded again.
    if (size >= 1 && size <= kind.limit) return;

    core::HttpRequest request{url, "GET", {{"Accept", kind.accept}, {"User-Agent", std::string(FEED_USER_AGENT)}}, {}};
    auto response = core::open_https(request, timeout, std::nullopt, transport);
    // A response without Content-Type is let through. A stated type has its parameters and
    // whitespace removed and is lower-cased, so "Image/PNG; charset=x" compares as "image/png".
    if (auto type = response->header("content-type")) {
        std::string media = core::ascii_lower(type->substr(0, type->find(';')));
        media.erase(std::remove_if(media.begin(), media.end(), [](unsigned char c) { return std::isspace(c); }),
                    media.end());
        if (std::find(kind.media_types.begin(), kind.media_types.end(), media) == kind.media_types.end())
            throw ValueError(kind.bad_type);
    }
    core::PinnedDirectory directory = core::PinnedDirectory::resolved(assets_dir);
    std::string name = target.filename().string();
    // The body goes to a "<name>.….part" file in the pinned directory, so an interrupted download
    // never sits under the cache name.
    core::StagedFile staged(directory, name + ".", ".part");
    std::int64_t copied = 0;
    try {
        copied = core::copy_limited(*response, staged.sink(), kind.limit);
    } catch (const ValueError&) {
        // Any ValueError from copy_limited is reported with the kind's size message.
        throw ValueError(kind.bad_size);
    }
    // An empty body is refused as well, matching the 1-byte minimum used for cached files.
    if (copied == 0) throw ValueError(kind.bad_size);
    staged.finish();
    // finish completes the staged data before commit moves it to the cache name.
    staged.commit(name, std::nullopt);
}

}  // namespace korva::services
