#pragma once
// The one way workers talk to the launcher window: signals emitted on worker threads and
// delivered, queued and in order, on the window thread. Workers never touch widgets.

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <string>

#include "core/json.h"
#include "delivery/install_state.h"
#include "services/account_client.h"

namespace korva::ui {

using MaybeProfile = std::optional<services::KorvaProfile>;
using OptionalSelections = std::map<std::string, bool>;

class Bridge : public QObject {
    Q_OBJECT

public:
    explicit Bridge(QObject* parent = nullptr);

signals:
    void status(const QString& text);
    void progress(qint64 done, qint64 total);
    void finished(qint64 pid);
    void game_exited(int code);
    void failed(const QString& message);
    void server_checked(const QString& world_id, bool reachable, qint64 players, qint64 maximum);
    void account_ready(const korva::ui::MaybeProfile& profile);
    void account_failed(const QString& message);
    void repair_done(const QString& message);
    void build_access_ready(const core::Json& access);
    void updater_progress(const korva::delivery::DownloadProgress& event);
    // Read off the window thread: the installed build of a world, and a world's optional mods.
    void installed_build(const QString& world_id, const QString& text);
    void optional_mods_loaded(const QString& world_id, const core::Json& catalog,
                              const korva::ui::OptionalSelections& selections);
    // A failure of background work that has no flow of its own: a warning box.
    void warning(const QString& title, const QString& message);
    void java_label(const QString& text);
};

}  // namespace korva::ui

Q_DECLARE_METATYPE(korva::ui::MaybeProfile)
Q_DECLARE_METATYPE(korva::ui::OptionalSelections)
Q_DECLARE_METATYPE(korva::core::Json)
Q_DECLARE_METATYPE(korva::delivery::DownloadProgress)
