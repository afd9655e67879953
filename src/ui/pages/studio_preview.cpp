// The project as players would see it: a world page built from the editor's presentation, shown
// as a second page of the studio until the creator goes back.

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/path_text.h"
#include "services/world_view.h"
#include "studio/project.h"
#include "ui/core/qt_text.h"
#include "ui/pages/studio_form.h"
#include "ui/pages/studio_page.h"
#include "ui/platform/page_parts.h"
#include "ui/platform/world_page.h"

namespace korva::ui::pages {
namespace {

// Reads project["metadata"][key]. A missing metadata object or an empty value gives the fallback.
// For example, an empty "short_name" falls back to the name's initials.
std::string metadata_or(const core::Json& project, const char* key, const std::string& fallback) {
    const core::Json* metadata = core::member(project, "metadata");
    const std::string value = metadata ? core::string_or(*metadata, key) : std::string();
    return value.empty() ? fallback : value;
}

// The first two characters of `name`, whole code points.
std::string initials(const std::string& name) {
    // For example, "Rivetholm Industrial" gives "Ri".
    return qs(name).left(2).toStdString();
}

}  // namespace

void StudioPage::open_preview() {
    // The worker validates the project as stored, so unsaved edits are written first. A busy page
    // or a failed save stops here, and no preview is built.
    if (busy_ || !save()) return;
    // Validation reads and hashes the whole pack: the worker does it; the page is built after.
    run_background(
        [](const studio::StudioService& studio, const std::string& id) {
            const std::vector<std::string> problems = studio.validate(id, false);
            QStringList lines;
            for (const std::string& problem : problems) lines << qs(problem);
            // Any problem throws, with one problem per line, so the success step below never runs
            // and the editor stays in front.
            if (!lines.isEmpty()) throw ValueError(lines.join('\n').toStdString());
            return QString();
        },
        [this] {
            try {
                const instances::UserInstance instance = instances_.load(identifier_);
                const std::filesystem::path directory = instances_.path_for(identifier_);
                const auto file = [&](const char* key) {
                    const std::string value = form_->assets.at(key)->text().trimmed().toStdString();
                    // An empty field stays empty. Any other value is resolved against the instance
                    // folder through presentation_file.
                    return value.empty() ? value : core::utf8_of(studio::presentation_file(directory, value));
                };
                services::WorldPresentation presentation;
                presentation.video = file("video");
                // The presentation is marked as video only when a video file was given.
                presentation.type = presentation.video.empty() ? "image" : "video";
                presentation.poster = file("poster");
                // With no banner, the poster is used as the image.
                presentation.image = file("banner").empty() ? presentation.poster : file("banner");
                // The presentation is replaced by its validated copy before it goes into the view.
                presentation = presentation.validate();

                services::WorldView view;
                view.server.id = identifier_;
                view.server.name = core::string_or(project_, "name");
                // A local draft has no server address.
                view.server.address = "";
                view.server.minecraft_version = instance.minecraft_version;
                view.server.loader = instance.loader;
                view.server.loader_version = instance.loader_version;
                view.title = view.server.name;
                // The short name comes from the metadata, or else from the first two characters of
                // the project name.
                view.short_name = metadata_or(project_, "short_name", initials(view.server.name));
                view.season = "LOCAL DRAFT";
                view.description = core::string_or(project_, "description");
                // With no category in the metadata, the project's "kind" is used.
                view.category = metadata_or(project_, "category", core::string_or(project_, "kind"));
                view.presentation = presentation;
                view.theme.accent = metadata_or(project_, "accent", "#4aa8ff");
                view.theme = view.theme.validate();

                // Any earlier preview is removed first, so the stack holds at most one preview
                // page next to the editor.
                close_preview();
                preview_ = new QWidget;
                auto* column = new QVBoxLayout(preview_);
                QPushButton* back = platform::button("← Вернуться в редактор", preview_);
                preview_world_ = new platform::WorldPage(preview_);
                column->addWidget(back, 0, Qt::AlignLeft);
                column->addWidget(preview_world_, 1);
                preview_world_->set_world(view, true, true);
                // A draft cannot be played from here, so the play button is disabled.
                preview_world_->play()->setEnabled(false);
                connect(back, &QPushButton::clicked, this, &StudioPage::close_preview);
                stack_->addWidget(preview_);
                stack_->setCurrentWidget(preview_);
            } catch (const std::exception& error) {
                // A failure while building the page is written to the output, and the stack stays
                // on the editor.
                write_error(error);
            }
        });
}

void StudioPage::close_preview() {
    if (!preview_) return;
    // The world page is released before its widget is scheduled for deletion, and the stack
    // returns to the editor at index 0.
    if (preview_world_) preview_world_->release();
    preview_world_ = nullptr;
    stack_->setCurrentIndex(0);
    stack_->removeWidget(preview_);
    // The back button that triggers this is a child of preview_, so the widget is deleted later,
    // once its signal has returned, not immediately.
    preview_->deleteLater();
    preview_ = nullptr;
}

}  // namespace korva::ui::pages
