/*
 * Builds the status strip: three plain-text labels on the left and a flat download button pushed
 * to the right by a stretch. set_download rewrites the button text for each progress report and
 * hides it when there is no total; clicking it emits downloads_requested.
 */
#include "ui/platform/status_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace korva::ui::platform {

namespace {

// Only the exact value staging of KORVA_ENVIRONMENT adds the staging mark; an unset or different
// value shows PRIVATE alone.
QString channel() {
    return qEnvironmentVariable("KORVA_ENVIRONMENT") == QLatin1String("staging") ? QStringLiteral("PRIVATE · STAGING")
                                                                                 : QStringLiteral("PRIVATE");
}

QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

PlatformStatusBar::PlatformStatusBar(const QString& version, QWidget* parent)
    : QFrame(parent),
      version_(plain_label("KORVA " + version + " · " + channel(), this)),
      network_(plain_label("● Сервисы: проверка", this)),
      java_(plain_label("Java: проверка", this)),
      download_(new QPushButton(this)) {
    setObjectName("platformStatusBar");
    setFixedHeight(STATUS_BAR_HEIGHT);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(18);
    download_->setObjectName("downloadIndicator");
    download_->setFlat(true);
    download_->setCursor(Qt::PointingHandCursor);
    // The indicator stays hidden until set_download gets a positive total.
    download_->hide();
    connect(download_, &QPushButton::clicked, this, &PlatformStatusBar::downloads_requested);
    row->addWidget(version_);
    row->addWidget(network_);
    row->addWidget(java_);
    row->addStretch(1);
    row->addWidget(download_);
}

void PlatformStatusBar::set_download(const QString& label, qint64 done, qint64 total, double speed) {
    if (total <= 0) {
        download_->hide();
        return;
    }
    // The percentage is a whole number held to 0–100: 512 of 2048 bytes gives 25, and done above
    // total still shows 100.
    const qint64 percent = std::clamp<qint64>(done * 100 / total, 0, 100);
    // A button reads "&" as a shortcut mark; the label is shown as written.
    QString text = QStringLiteral("↓ %1 · %2%").arg(QString(label).replace('&', "&&")).arg(percent);
    // The speed, given in bytes per second, is shown in mebibytes with one decimal: 3145728 gives
    // 3.0 МБ/с. A speed of zero or less is left out.
    if (speed > 0) text += QStringLiteral(" · %1 МБ/с").arg(speed / 1048576.0, 0, 'f', 1);
    download_->setText(text);
    download_->show();
}

}  // namespace korva::ui::platform
