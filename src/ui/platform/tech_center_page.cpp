/*
 * Turns the control plane's overview and submission list into text for the control-centre page.
 * object_member and metadata_of reduce malformed parts to empty objects, so the three formatting
 * functions fall back to their default texts. set_data writes their results into the summary,
 * health and inbox widgets, and clear puts the loading text back.
 */
#include "ui/platform/tech_center_page.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/core/plain_text.h"
#include "ui/platform/json_text.h"
#include "ui/platform/page_parts.h"

namespace korva::ui::platform {
namespace {

// Shown in the summary before the first data arrives and again after clear.
const QString LOADING = "Загрузка реальных staging данных…";

// The object member `key`, or an empty object.
core::Json object_member(const core::Json& object, std::string_view key) {
    const core::Json* value = core::member(object, key);
    // A missing member and a member of another type both give an empty object, so lookups on it
    // use their fallbacks.
    return value && value->is_object() ? *value : core::Json::object();
}

// A submission's metadata is an object, or a JSON text holding one; anything else counts as none.
core::Json metadata_of(const core::Json& submission) {
    const core::Json* value = core::member(submission, "metadata_json");
    if (value && value->is_object()) return *value;
    if (value && value->is_string()) {
        // A string that does not parse, or that parses to something other than an object, falls
        // through to the empty object below.
        std::optional<core::Json> parsed = core::try_parse_json(value->get_ref<const std::string&>());
        if (parsed && parsed->is_object()) return std::move(*parsed);
    }
    return core::Json::object();
}

}  // namespace

QString tech_summary(const core::Json& overview) {
    const core::Json counts = object_member(overview, "submissions");
    return "Pending submissions  " + json_text_or(counts, "pending", "0") + "     Under review  " +
           json_text_or(counts, "underReview", "0") + "     Approved  " + json_text_or(counts, "approved", "0") +
           "     Worlds  " + json_text_or(overview, "worlds", "0");
}

QString tech_health(const core::Json& overview) {
    const core::Json catalogue = object_member(overview, "catalogue");
    const core::Json health = object_member(overview, "health");
    const core::Json* valid = core::member(catalogue, "valid");
    // The catalogue counts as Valid only when valid is the boolean true; a missing key, the string
    // "true" or a number all show Empty.
    const bool is_valid = valid && valid->is_boolean() && valid->get<bool>();
    return "Staging catalogue v" + json_text_or(catalogue, "sequence", "0") + " · " + (is_valid ? "Valid" : "Empty") +
           "\nAPI  ● " + json_text_or(health, "api", "?") + "    D1  ● " + json_text_or(health, "d1", "?") +
           "    R2  ● " + json_text_or(health, "r2", "?") + "    Signing  ● " + json_text_or(health, "signing", "?");
}

QString submission_line(const core::Json& submission) {
    const core::Json metadata = metadata_of(submission);
    // The title falls back to project_id and then to World, each passed as the default of the
    // lookup before it.
    const QString title = json_text_or(metadata, "title", json_text_or(submission, "project_id", "World"));
    return title + " · r" + json_text_or(submission, "revision", "?") + " · " + json_text_or(submission, "state", "?") +
           " · v" + json_text_or(metadata, "version", "?") + " · " + json_text_or(metadata, "minecraft", "?") + " · " +
           json_text_or(metadata, "loader", "?");
}

TechCenterPage::TechCenterPage(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(36, 28, 36, 36);
    column->setSpacing(14);
    column->addWidget(label("KORVA CONTROL CENTER", "pageTitle", this));
    summary_ = label(LOADING, "cardTitle", this);
    health_ = label("", "settingsValue", this);
    health_->setWordWrap(true);  // an error text may be long
    column->addWidget(summary_);
    column->addWidget(health_);
    submissions_ = new QListWidget(this);
    column->addWidget(submissions_, 1);
    refresh_ = button("Обновить", this);
    connect(refresh_, &QPushButton::clicked, this, &TechCenterPage::refresh_requested);
    column->addWidget(refresh_, 0, Qt::AlignLeft);
    show_as_plain_text(this);
}

void TechCenterPage::set_data(const core::Json& overview, const core::Json& submissions, const QString& error) {
    // The error path returns before the inbox is cleared, which is what keeps the earlier list on
    // screen.
    if (!error.isEmpty()) {
        summary_->setText("Control Center недоступен");
        health_->setText(error);
        return;
    }
    summary_->setText(tech_summary(overview));
    health_->setText(tech_health(overview));
    submissions_->clear();
    // A submissions value that is not an array leaves the inbox empty, while the summary and
    // health still show the new overview.
    if (!submissions.is_array()) return;
    for (const core::Json& submission : submissions) submissions_->addItem(submission_line(submission));
}

void TechCenterPage::clear() {
    summary_->setText(LOADING);
    health_->clear();
    submissions_->clear();
}

}  // namespace korva::ui::platform
