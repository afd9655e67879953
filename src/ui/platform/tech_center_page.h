#pragma once
// The platform window's control-centre page: the control plane's submission counts, the health
// of its services and the review inbox. Everything it shows comes from the control plane and is
// shown as written, never read as markup.

#include <QString>
#include <QWidget>

#include "core/json.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace korva::ui::platform {

// The summary line of an overview: its submission counts and the number of worlds.
QString tech_summary(const core::Json& overview);
// The two health lines of an overview: the staging catalogue, then the four services.
QString tech_health(const core::Json& overview);
// The inbox line of one submission.
QString submission_line(const core::Json& submission);

class TechCenterPage : public QWidget {
    Q_OBJECT

public:
    explicit TechCenterPage(QWidget* parent = nullptr);

    // Shows an overview and the review inbox; with an `error` shows it instead and keeps the
    // inbox that was on screen.
    void set_data(const core::Json& overview, const core::Json& submissions, const QString& error = {});
    // Back to the state before the first data: the window calls it when the player signs out.
    void clear();

    QLabel* summary() const { return summary_; }
    QLabel* health() const { return health_; }
    QListWidget* submissions() const { return submissions_; }
    QPushButton* refresh_button() const { return refresh_; }

signals:
    void refresh_requested();

private:
    QLabel* summary_ = nullptr;
    QLabel* health_ = nullptr;
    QListWidget* submissions_ = nullptr;
    QPushButton* refresh_ = nullptr;
};

}  // namespace korva::ui::platform
