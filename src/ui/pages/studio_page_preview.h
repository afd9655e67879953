#pragma once
// The studio page as the screenshot tool shows it: a sample project with mods in a store of its
// own, with the result of a validation in the output.

#include <QString>
#include <QWidget>

#include <memory>

namespace korva::ui::pages {

// The page over a temporary store that lives as long as the answered widget; `validated` runs
// the validation first and waits for its result.
std::unique_ptr<QWidget> studio_page_preview(bool validated);

}  // namespace korva::ui::pages
