/*
 * Builds the downloads page as a stack of three states (empty, active, failure) and switches among
 * them as the window feeds it progress or a failure. Plain core-flow progress and updater events
 * both go through show_active and show_bytes. An event is also kept as the last event, names the
 * page by its world and feeds the speed shown on the telemetry line. show_failure reads that kept
 * event only when it belongs to the failing world, then stores the world that retry emits and the
 * details that copy puts on the clipboard.
 */
#include "ui/platform/downloads_page.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/core/plain_text.h"
#include "ui/core/qt_text.h"
#include "ui/core/world_details.h"
#include "ui/platform/download_texts.h"
#include "ui/platform/page_parts.h"

namespace korva::ui::platform {
namespace {

// A missing total, or one of zero or below, counts as unknown: the bar goes busy and no time left
// is computed.
bool has_total(const delivery::DownloadProgress& event) {
    return event.bytes_total && *event.bytes_total > 0;
}

}  // namespace

DownloadsPage::DownloadsPage(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 30, 40, 36);
    column->addWidget(label("ЗАГРУЗКИ", "pageTitle", this));
    parts_.states = new QStackedWidget(this);
    column->addWidget(parts_.states, 1);
    parts_.empty = build_empty();
    parts_.active = build_active();
    parts_.failure = build_failure();
    // Each state is made before it is stacked; the empty state is shown until progress arrives.
    for (QWidget* state : {parts_.empty, parts_.active, parts_.failure}) parts_.states->addWidget(state);
    parts_.states->setCurrentWidget(parts_.empty);
    // World names come from the catalog and the feed, file names and reasons from the network.
    show_as_plain_text(this);
}

QWidget* DownloadsPage::build_empty() {
    auto* state = new QWidget(this);
    auto* column = new QVBoxLayout(state);
    column->setContentsMargins(20, 20, 20, 80);
    column->addStretch(1);
    for (QLabel* line : {label("↓", "emptyIcon", state), label("Нет активных загрузок", "emptyTitle", state)}) {
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
    }
    QLabel* text = label("Все установленные миры и сборки находятся в актуальном состоянии.", "muted", state);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addSpacing(10);
    parts_.open_worlds = button("ОТКРЫТЬ МИРЫ", state);
    parts_.open_worlds->setObjectName("primaryAction");
    parts_.open_worlds->setFixedWidth(190);
    // The click is forwarded as the page's own signal.
    connect(parts_.open_worlds, &QPushButton::clicked, this, &DownloadsPage::worlds_requested);
    column->addWidget(parts_.open_worlds, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return state;
}

QWidget* DownloadsPage::build_active() {
    auto* state = new QWidget(this);
    auto* outer = new QVBoxLayout(state);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QFrame(state);
    box->setObjectName("downloadActive");
    box->setMaximumSize(920, 320);
    outer->addWidget(box);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(28, 26, 28, 26);
    column->setSpacing(10);
    column->addWidget(label("ЗАЩИЩЁННАЯ УСТАНОВКА", "eyebrow", box));
    parts_.world = label("KORVA", "downloadTitle", box);
    parts_.detail = label("Подготовка загрузки…", "muted", box);
    parts_.bytes = label("", "downloadBytes", box);
    parts_.telemetry = label("Расчёт времени…", "muted", box);
    for (QLabel* line : {parts_.world, parts_.detail, parts_.bytes, parts_.telemetry}) column->addWidget(line);
    parts_.bar = new QProgressBar(box);
    parts_.bar->setTextVisible(false);
    // Range 0 to 1 at value 0 draws an empty bar; the range 0 to 0 that show_bytes sets without a
    // total draws a busy one.
    parts_.bar->setRange(0, 1);
    parts_.bar->setValue(0);
    column->addWidget(parts_.bar);
    parts_.percent = label("0%", "downloadPercent", box);
    column->addWidget(parts_.percent);
    column->addStretch(1);
    return state;
}

QWidget* DownloadsPage::build_failure() {
    auto* state = new QWidget(this);
    auto* column = new QVBoxLayout(state);
    column->setContentsMargins(0, 0, 0, 0);
    parts_.failure_title = label("Не удалось обновить", "downloadTitle", state);
    parts_.failure_file = label("", "muted", state);
    parts_.failure_reason = label("", "muted", state);
    parts_.failure_reason->setWordWrap(true);
    for (QLabel* line : {parts_.failure_title, parts_.failure_file, parts_.failure_reason}) column->addWidget(line);

    auto* actions = new QHBoxLayout;
    parts_.retry = button("Повторить", state);
    parts_.retry->setObjectName("primaryAction");
    parts_.open_log = button("Открыть лог", state);
    parts_.copy = button("Скопировать сведения", state);
    // The id is read at click time, so retry names the world of the latest show_failure, possibly
    // empty.
    connect(parts_.retry, &QPushButton::clicked, this, [this] { emit retry_requested(failed_world_id_); });
    connect(parts_.open_log, &QPushButton::clicked, this, &DownloadsPage::logs_requested);
    connect(parts_.copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(failure_details()); });
    for (QPushButton* action : {parts_.retry, parts_.open_log, parts_.copy}) actions->addWidget(action);
    actions->addStretch(1);
    column->addLayout(actions);
    column->addStretch(1);
    return state;
}

void DownloadsPage::show_active(const QString& world) {
    // An empty name falls back to "KORVA", which is also what failure details report unless
    // another world named the page.
    world_name_ = world.isEmpty() ? QStringLiteral("KORVA") : world;
    parts_.world->setText(world_name_);
    parts_.states->setCurrentWidget(parts_.active);
}

void DownloadsPage::show_bytes(qint64 done, std::optional<qint64> total) {
    // Without a total only the done bytes are shown, the percentage reads "—" and the bar is busy.
    if (!total) {
        parts_.bar->setRange(0, 0);  // busy
        parts_.percent->setText("—");
        parts_.bytes->setText(byte_form(static_cast<double>(done)));
        return;
    }
    // A bar takes int: counts past 2³¹ are scaled down together.
    const auto [maximum, value] = scaled_progress(done, *total);
    parts_.bar->setRange(0, maximum);
    parts_.bar->setValue(value);
    // For example, 1 of 3 bytes gives 33%.
    parts_.percent->setText(QString::number(whole_percent(done, *total)) + '%');
    parts_.bytes->setText(byte_form(static_cast<double>(done)) + " / " + byte_form(static_cast<double>(*total)));
}

void DownloadsPage::update_progress(const QString& world, qint64 done, qint64 total, const QString& status) {
    // A non-positive total leaves the active labels as they were and only switches the visible
    // state.
    if (total <= 0) {
        parts_.states->setCurrentWidget(parts_.empty);
        return;
    }
    show_active(world);
    // Cleared because the core flow names the page for its own operation, so show_failure keeps
    // world_name_ for it.
    named_by_world_.clear();
    parts_.detail->setText(status.isEmpty() ? QStringLiteral("Загрузка файлов…") : status);
    show_bytes(done, total);
}

void DownloadsPage::update_event(const delivery::DownloadProgress& event, const QString& world) {
    // Kept for show_failure, which uses it only if it is of the failing world.
    last_event_ = event;
    show_active(world);
    named_by_world_ = qs(event.instance_id);

    const QString phase = phase_label(event.phase);
    const QString file = event.current_file ? qs(*event.current_file) : QString();
    // The detail line shows the phase name alone, or the phase and the shortened file; the tooltip
    // keeps the full file.
    parts_.detail->setText(file.isEmpty() ? phase : phase + " · " + shown_file(file));
    parts_.detail->setToolTip(plain_tooltip(file));
    show_bytes(event.bytes_done, has_total(event) ? event.bytes_total : std::nullopt);

    const bool network = is_network_phase(event.phase);
    // Only network phases sample speed, so a verifying phase gets 0 and the telemetry line falls
    // back to a phase text.
    current_speed_ = network ? speed_.add(event.operation_id, event.sampled_at, event.bytes_done) : 0;
    parts_.telemetry->setText(telemetry_text(event, current_speed_));
}

QString DownloadsPage::telemetry_text(const delivery::DownloadProgress& event, double speed) const {
    if (speed > 0) {
        // Time left needs a known total and at least three speed samples for the operation; with
        // fewer samples the line still says the total is unknown. For example, a total of 10 000
        // 000 with 4 000 000 done at 50 000 B/s leaves 120 seconds, "2:00". Done bytes past the
        // total clamp the remainder to 0, "0:00".
        if (has_total(event) && speed_.samples(event.operation_id) >= 3) {
            const double remaining = static_cast<double>(std::max<qint64>(*event.bytes_total - event.bytes_done, 0));
            const auto seconds = static_cast<std::int64_t>(std::floor(remaining / speed));
            return byte_form(speed) + "/с · осталось ~" + time_left(seconds);
        }
        return byte_form(speed) + "/с · общий размер неизвестен";
    }
    if (is_network_phase(event.phase)) return "Расчёт времени…";
    // The phase is compared lower-cased, so "Verifying" matches too.
    if (qs(event.phase).toLower() == "verifying") return "Проверка без использования сети";
    return phase_label(event.phase);
}

void DownloadsPage::show_failure(const QString& reason, const QString& world_id) {
    // Without a world id the last event counts as the failure's. For example, with a last event of
    // world "a" and world_id "b", the event is ignored: the file line reads "not determined" and
    // operation and phase stay empty.
    const bool event_of_failure = last_event_ && (world_id.isEmpty() || qs(last_event_->instance_id) == world_id);
    // The retry target is the given id, else the last event's world, else empty.
    failed_world_id_ = !world_id.isEmpty() ? world_id : last_event_ ? qs(last_event_->instance_id) : QString();
    const delivery::DownloadProgress* event = event_of_failure ? &*last_event_ : nullptr;

    // Title and advice come from the classified kind. The raw reason is shown only as a tooltip.
    const FailureTexts texts = failure_texts(classify_failure(reason));
    parts_.failure_title->setText(texts.title);
    const bool has_file = event && event->current_file && !event->current_file->empty();
    parts_.failure_file->setText(has_file ? qs(*event->current_file) : QStringLiteral("Текущий файл не определён"));
    parts_.failure_reason->setText(texts.advice);
    parts_.failure_reason->setToolTip(plain_tooltip(reason));
    // A name shown for another world's event is not this failure's: its id stands in for it.
    const bool named_for_another = !world_id.isEmpty() && !named_by_world_.isEmpty() && named_by_world_ != world_id;
    failure_ = {event ? qs(event->operation_id) : QString(), named_for_another ? world_id : world_name_,
                event ? qs(event->phase) : QString(), reason};
    // Reached even if an active download was on screen; the next event or progress call switches
    // back.
    parts_.states->setCurrentWidget(parts_.failure);
}

}  // namespace korva::ui::platform
