/*
 * Loads packaged icons on first use and caches them in function-local statics for the life of the
 * process. The app icon has a single slot. Action and navigation icons share the cached helper,
 * which checks the index and builds the asset name from it.
 */
#include "ui/core/icons.h"

#include <array>
#include <optional>
#include <string>

#include "app/resources.h"
#include "app/startup.h"
#include "core/path_text.h"
#include "ui/core/image_file.h"

namespace korva::ui {

namespace {

QIcon load(const std::string& asset) {
    QImage image = read_image_file(QString::fromStdString(core::utf8_of(app::resource(asset))));
    // A file that fails to read gives an empty icon. That empty icon is cached like any other, so
    // the read is not retried.
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(std::move(image)));
}

// Icons belong to the window thread, like every widget that shows them, so the caches need no lock.
template <std::size_t N, typename Name>
QIcon cached(std::array<std::optional<QIcon>, N>& cache, int index, Name asset_name) {
    // An out-of-range index returns an empty icon without touching the cache.
    if (index < 0 || index >= static_cast<int>(N)) return QIcon();
    std::optional<QIcon>& slot = cache[static_cast<std::size_t>(index)];
    if (!slot) slot = load(asset_name(index));
    return *slot;
}

}  // namespace

QIcon korva_app_icon() {
    static std::optional<QIcon> icon;
    if (!icon) icon = load(std::string(app::ICON_ASSET));
    return *icon;
}

QIcon korva_button_icon(int index) {
    static std::array<std::optional<QIcon>, ACTION_ICON_COUNT> cache;
    return cached(cache, index, [](int i) { return "korva-action-" + std::to_string(i) + ".png"; });
}

QIcon korva_nav_icon(int index) {
    static constexpr const char* NAMES[NAV_ICON_COUNT] = {"home", "worlds", "news", "mods", "settings", "profile"};
    static std::array<std::optional<QIcon>, NAV_ICON_COUNT> cache;
    return cached(cache, index, [](int i) { return std::string("korva-nav-") + NAMES[i] + ".png"; });
}

}  // namespace korva::ui
