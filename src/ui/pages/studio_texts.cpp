/*
 * Turns studio results into display text: sizes in MiB, validation issues, project changes, export
 * summaries, state names and proposed file names. Each function converts its argument into a
 * QString on its own, and multi-line results are joined with newlines.
 */
#include "ui/pages/studio_texts.h"

#include <QStringList>

#include "core/errors.h"
#include "instances/names.h"
#include "ui/core/qt_text.h"

namespace korva::ui::pages {

QString mebibytes(std::int64_t bytes) {
    // For example, 1572864 bytes gives "1.5" and 0 gives "0.0".
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
}

QString validation_text(const std::vector<studio::ValidationIssue>& issues) {
    QStringList lines;
    for (const studio::ValidationIssue& issue : issues) {
        lines << qs(issue.level) + " · " + qs(issue.message);
        if (!issue.action.empty()) lines << "  → " + qs(issue.action);
    }
    return lines.join('\n');
}

QString changes_text(const studio::ProjectChanges& changes) {
    QStringList lines;
    // Each heading is written even when its list is empty, so the text always has all three
    // headings.
    const auto add = [&lines](const char* title, const std::vector<std::string>& paths) {
        lines << title;
        for (const std::string& path : paths) lines << qs(path);
    };
    add("added:", changes.added);
    add("removed:", changes.removed);
    add("changed:", changes.changed);
    return lines.join('\n');
}

QString summary_text(const studio::ExportSummary& summary) {
    return QStringList{summary.server ? "SERVER PACK" : "CLIENT PACK",
                       "",
                       QString("Included mods: %1").arg(summary.included_mods),
                       QString("Configs: %1").arg(summary.configs),
                       QString("Datapacks: %1").arg(summary.datapacks),
                       QString("Excluded mods: %1").arg(summary.excluded_mods),
                       QString("Excluded shaders: %1").arg(summary.excluded_shaders),
                       QString("Unknown: %1").arg(summary.unknown_mods),
                       QString("Source size: %1 МБ").arg(mebibytes(summary.total_bytes))}
        .join('\n');
}

QString state_title(std::string_view state) {
    // Empty pieces are dropped, so "READY__FOR" still gives "Ready For".
    QStringList words = qs(state).split('_', Qt::SkipEmptyParts);
    for (QString& word : words) word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(' ');
}

QString proposed_file(const std::string& label, const std::string& version, std::string_view extension) {
    std::string version_label;
    // A version that safe_filename rejects with ValueError falls back to file_label with "draft"
    // as the default.
    try {
        version_label = instances::safe_filename(version);
    } catch (const ValueError&) {
        version_label = instances::file_label(version, "draft");
    }
    // This outer safe_filename is not guarded here, so any exception it throws reaches the caller;
    // prepare_submission catches it.
    return qs(instances::safe_filename(instances::file_label(label, "project") + "-" + version_label +
                                       std::string(extension)));
}

}  // namespace korva::ui::pages
