// Client and server packs: the summary, the block on unknown sides, the destination and the
// export itself on the worker, which then records the exported files as the new baseline.

#include <QStringList>

#include <mutex>

#include "core/path_text.h"
#include "ui/core/prompter.h"
#include "ui/core/qt_text.h"
#include "ui/pages/studio_page.h"
#include "ui/pages/studio_texts.h"

namespace korva::ui::pages {

// The steps run in order, and each can stop the export: busy or unsaved, then the side summary,
// then the block on unknown mods, then the confirmation, then the destination. Only after all of
// these does the worker start.
void StudioPage::export_pack(bool server) {
    if (busy_ || !save()) return;
    QString summary;
    try {
        const studio::ExportSummary counted = service_.export_summary(identifier_, server);
        summary = summary_text(counted);
        // Any mod with an unknown side blocks the export; the user is told to set the sides on
        // "Состав пакета".
        if (counted.unknown_mods > 0) {
            prompter_.message(this, MessageKind::warning, "Экспорт заблокирован",
                              summary + "\n\nУкажите сторону неизвестных модов.");
            return;
        }
    } catch (const std::exception& error) {
        write_error(error);
        return;
    }
    if (!prompter_.confirm(this, "Проверка пакета", summary + "\n\nСоздать архив?", "Да", "Нет")) return;
    const std::optional<std::filesystem::path> chosen =
        destination("Локальный пакет", server ? "server.zip" : "client.zip", "ZIP (*.zip)");
    if (!chosen) return;
    // The target and the write lock are captured by value, so the worker holds its own copies. The
    // id and the service come in as arguments from `run_background`.
    run_background([server, target = *chosen, write_lock = project_write_](const studio::StudioService& studio,
                                                                           const std::string& id) {
        const std::filesystem::path written = studio.export_pack(id, target, server);
        core::Json baseline = core::Json::object();
        // The baseline is the inventory taken after the export, keyed by path with its SHA-256.
        // Later change lists are counted from this state.
        for (const auto& [path, sha256] : studio.inventory(id)) baseline[path] = sha256;
        {
            // Loads, edits and saves the project under the same lock `save` takes, so a save on
            // the UI thread cannot interleave with this write and undo the baseline.
            const std::lock_guard lock(*write_lock);
            core::Json project = studio.load(id);
            project["baseline"] = baseline;
            studio.save(id, project);
        }
        // This text becomes the output through `operation_done` and `finish_background`.
        return QStringList{"Пакет сохранён: " + qs(core::utf8_of(written)),
                           "Локальный кандидат без официальной подписи."}
            .join('\n');
    });
}

}  // namespace korva::ui::pages
