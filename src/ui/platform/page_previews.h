#pragma once
// Renders the platform pages in their states to PNG files, so a person can look
// at them without running an operation: the screenshot tool's "--pages" mode.

#include <QString>
#include <QStringList>

namespace korva::ui::platform {

// Writes every state of the pages at 1366 × 768 and 1920 × 1080 into `folder` (which must
// exist), styled by `style_sheet`, and answers the files written. Throws RuntimeError when a
// picture cannot be saved. Needs a QApplication.
QStringList render_page_previews(const QString& folder, const QString& style_sheet);

}  // namespace korva::ui::platform
