#pragma once
// The texts the studio page writes from the studio's answers.

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "studio/studio_service.h"

namespace korva::ui::pages {

// Bytes as MiB with one decimal.
QString mebibytes(std::int64_t bytes);

// One line "<LEVEL> · <message>" per issue, followed by "  → <action>" when it has one.
QString validation_text(const std::vector<studio::ValidationIssue>& issues);

// "added:", "removed:" and "changed:", each followed by its paths one per line.
QString changes_text(const studio::ProjectChanges& changes);

// The summary shown before a pack is written.
QString summary_text(const studio::ExportSummary& summary);

// A state name as a title: "READY_FOR_SUBMISSION" -> "Ready For Submission".
QString state_title(std::string_view state);

// A file name proposed for `label` (a project name) and `version`, ending in `extension`: both pass
// through the file-name rules, so a name with slashes or other letters still gives one bare name.
QString proposed_file(const std::string& label, const std::string& version, std::string_view extension);

}  // namespace korva::ui::pages
