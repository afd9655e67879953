/*
 * Turns an instance record and folder counts into the Russian texts of the instances page: the
 * list row, the meta line, the five statistics lines, sizes and the proposed archive name. Each
 * function only formats its inputs and touches no files. `loader_title` and `unfinished` feed the
 * row and meta texts. `memory_gb` feeds the statistics.
 */
#include "ui/pages/instance_texts.h"

#include "core/path_text.h"
#include "instances/names.h"
#include "ui/core/qt_text.h"

namespace korva::ui::pages {

// Works on UTF-16 units: "FABRIC" → "Fabric". An empty loader comes back empty rather than failing
// on `left(1)`.
QString loader_title(const std::string& loader) {
    const QString text = qs(loader);
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1).toLower();
}

// Only the states "importing" and "restoring" count; any other state, including an empty one, is
// finished.
bool unfinished(const instances::UserInstance& instance) {
    return instance.state == "importing" || instance.state == "restoring";
}

QString row_text(const instances::UserInstance& instance) {
    const auto mods = static_cast<qsizetype>(instance.installed_mods.size());
    // Zero mods gives "Без модов", and 3 mods gives "3 модов". The word stays the same for every
    // count.
    const QString mod_label = mods > 0 ? QString("%1 модов").arg(mods) : QString("Без модов");
    QString text = qs(instance.name) + "\n" + loader_title(instance.loader) + " · " + qs(instance.minecraft_version) +
                   "  ·  " + mod_label;
    if (unfinished(instance)) text += "  ·  не завершена";
    return text;
}

// `trimmed` drops the trailing space left by an empty loader version: "Minecraft 1.20.4 · Vanilla
// " becomes "Minecraft 1.20.4 · Vanilla".
QString meta_line(const instances::UserInstance& instance) {
    return QString("Minecraft %1 · %2 %3")
        .arg(qs(instance.minecraft_version), loader_title(instance.loader), qs(instance.loader_version))
        .trimmed();
}

QString memory_gb(std::int64_t memory_mb) {
    // Format 'g' with 15 significant digits drops trailing zeros: 6144 → "6", 4608 → "4.5", 1000 →
    // "0.9765625".
    return QString::number(static_cast<double>(memory_mb) / 1024.0, 'g', 15);
}

QString mib(std::int64_t bytes, int decimals) {
    // Fixed decimals: 1572864 bytes with the default of 1 → "1.5".
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', decimals);
}

QString gib(std::int64_t bytes, int decimals) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0), 'f', decimals);
}

QString statistics(const instances::UserInstance& instance, const FolderCounts& counts,
                   const std::filesystem::path& directory) {
    // Counts the mods whose `enabled` flag is set. The first line shows this next to the total.
    std::size_t enabled = 0;
    for (const instances::InstalledMod& mod : instance.installed_mods) enabled += mod.enabled ? 1 : 0;
    // An empty `last_launch` means the instance was never run.
    const QString last = instance.last_launch.empty() ? QString("ещё не запускалась") : qs(instance.last_launch);
    return QStringList{QString("%1 модов · %2 включено").arg(instance.installed_mods.size()).arg(enabled),
                       QString("Ресурспаки: %1 · Шейдеры: %2").arg(counts.resourcepacks).arg(counts.shaderpacks),
                       QString("Память: %1 ГБ").arg(memory_gb(instance.memory_mb)),
                       QString("Последний запуск: %1").arg(last),
                       QString("Папка: %1").arg(qs(core::utf8_of(directory)))}
        .join("\n");
}

QString export_file_name(const instances::UserInstance& instance) {
    const std::string wanted = instance.name + ".zip";
    // `safe_filename` throws when "<name>.zip" is not acceptable as it stands. The fallback is
    // then built from `file_label(name, "instance")`. If that fallback throws too, the error
    // reaches the caller.
    try {
        return qs(instances::safe_filename(wanted));
    } catch (const std::exception&) {
        return qs(instances::safe_filename(instances::file_label(instance.name, "instance") + ".zip"));
    }
}

}  // namespace korva::ui::pages
