/*
 * Serves the world feed on the public site. Each world's picture is produced once in the
 * constructor and served as a fixed file. The feed route rebuilds the JSON on every request from
 * the world list and the shared player counts, so the numbers it shows move.
 */
#include "devnet/world_feed.h"

#include <QBuffer>
#include <QImage>

#include <optional>

#include "core/file_io.h"
#include "pictures.h"

namespace korva::devnet {

namespace fs = std::filesystem;
using core::Json;

namespace {

const QSize PICTURE_SIZE(960, 540);

QImage paint(const std::string& world_id) {
    using namespace assetgen;
    if (world_id == "main") return render_rivetholm(PICTURE_SIZE);
    if (world_id == "building") return render_stonemer(PICTURE_SIZE);
    if (world_id == "mossglen") return render_mossglen(PICTURE_SIZE);
    if (world_id == "duskmoore") return render_duskmoore(PICTURE_SIZE);
    if (world_id == "tech") return render_cinderax(PICTURE_SIZE);
    // Any other world id gets the generic hero picture.
    return render_hero(PICTURE_SIZE);
}

}  // namespace

std::string world_picture(const std::string& world_id, const fs::path& dir) {
    const fs::path file = dir / (world_id + ".png");
    if (fs::is_regular_file(file)) {
        std::optional<std::string> kept = core::read_file(file);
        // A kept file is used only when it has content; an empty one is painted again and
        // replaced.
        if (kept && !kept->empty()) return *kept;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded to PNG in memory before anything is written, so a failed paint leaves
    // the folder unchanged.
    if (!paint(world_id).save(&buffer, "PNG")) throw std::runtime_error("cannot paint the picture of " + world_id);
    std::string picture = bytes.toStdString();
    core::write_file_atomically(file, picture, ".", ".part");
    return picture;
}

WorldFeed::WorldFeed(test::TlsHost& site, std::vector<FeedWorld> worlds, const PlayerCounts& counts,
                     const fs::path& picture_dir)
    : site_(site), worlds_(std::move(worlds)), counts_(counts) {
    for (const FeedWorld& world : worlds_)
        site_.serve("/feed/" + world.id + ".png", world_picture(world.id, picture_dir), "image/png");
    site_.server().Get(PATH, [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(payload().dump(2), "application/json");
    });
}

Json WorldFeed::payload() const {
    Json worlds = Json::array();
    for (const FeedWorld& world : worlds_) {
        // A world the counts do not know reads as 0 of 0.
        Count count = counts_.of(world.id);
        worlds.push_back(Json{
            {"id", world.id},
            {"name", world.name},
            {"season", "Сезон разработки"},
            {"description", "Мир локальной сети разработки: здесь всё настоящее, кроме сервера."},
            {"presentation", Json{{"type", "image"}, {"image", site_.url("/feed/" + world.id + ".png")}}},
            {"theme", Json{{"accent", world.accent}, {"textMode", "light"}}},
            {"status", world.status},
            {"players", world.status == "online" ? count.online : 0},
            {"maxPlayers", count.max},
        });
    }
    return Json{{"worlds", worlds}};
}

}  // namespace korva::devnet
