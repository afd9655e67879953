/*
 * Turns a world's inputs into the play button's label, whether it is enabled, and the status line.
 * world_play_state checks in a fixed order, and the first that applies decides: a running game,
 * closed access, coming soon, signed out, a snapshot not yet read, then the stored delivery state.
 * install_state_label names each delivery state, and most states reuse that label, recased, as
 * their status line.
 */
#include "ui/platform/world_play_state.h"

#include <QStringList>

#include "play/access_rules.h"
#include "ui/core/qt_text.h"

namespace korva::ui::platform {

namespace {

using delivery::InstallState;

// The states an operation passes through: shown as stored only while this window works on the
// world. Found without one, they were left by an operation that a crash or a close cut short,
// which the next play continues or rolls back.
bool transfer_state(InstallState state) {
    switch (state) {
        case InstallState::CHECKING:
        case InstallState::PREPARING:
        case InstallState::DOWNLOADING:
        case InstallState::VERIFYING:
        case InstallState::APPLYING:
        case InstallState::FINALIZING:
            return true;
        default:
            return false;
    }
}

// "ЗАГРУЗКА · 45%" → "Загрузка · 45%".
QString capitalised_words(const QString& label) {
    // Splitting on single spaces keeps empty words and the "·" in place, so the spacing survives
    // the join.
    QStringList words = label.split(' ');
    for (QString& word : words)
        if (!word.isEmpty()) word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(' ');
}

}  // namespace

QString install_state_label(const delivery::InstallSnapshot& snapshot) {
    switch (snapshot.state) {
        case InstallState::NOT_INSTALLED:
            return "УСТАНОВИТЬ";
        case InstallState::CHECKING:
            return "ПРОВЕРКА…";
        case InstallState::PREPARING:
            return "ПОДГОТОВКА…";
        case InstallState::DOWNLOADING:
            // Integer arithmetic: 450 of 1000 bytes gives 45, shown as "ЗАГРУЗКА · 45%". With a
            // missing or zero total the percentage is left off.
            if (snapshot.bytes_total && *snapshot.bytes_total > 0)
                return "ЗАГРУЗКА · " + QString::number(snapshot.bytes_done * 100 / *snapshot.bytes_total) + "%";
            return "ЗАГРУЗКА";
        case InstallState::VERIFYING:
            return "ПРОВЕРКА ФАЙЛОВ";
        case InstallState::APPLYING:
            return "УСТАНОВКА";
        case InstallState::FINALIZING:
            return "ЗАВЕРШЕНИЕ";
        case InstallState::READY:
            return "ИГРАТЬ";
        case InstallState::UPDATE_AVAILABLE:
            return "ОБНОВИТЬ";
        case InstallState::REPAIR_REQUIRED:
            return "ВОССТАНОВИТЬ";
        case InstallState::FAILED:
            return "ПОВТОРИТЬ";
        case InstallState::RUNNING:
            return "ИГРА ЗАПУЩЕНА";
    }
    // Reached only for a state value that no case lists.
    return "ИГРАТЬ";
}

WorldPlayState world_play_state(const WorldPlayInputs& in) {
    // The running game's own world keeps its stop control, whatever else has changed since.
    if (in.game_running) return {"ИГРА ЗАПУЩЕНА · ОСТАНОВИТЬ", true, std::nullopt};
    if (!play::access_allowed(in.access)) return {"ДОСТУП ЗАКРЫТ", false, qs(play::access_message(in.access))};
    if (in.coming_soon) return {"В РАЗРАБОТКЕ", false, std::nullopt};
    if (!in.signed_in) return {"ВОЙТИ ДЛЯ ЗАПУСКА", false, std::nullopt};
    if (!in.snapshot) return {"ПРОВЕРКА…", false, std::nullopt};

    delivery::InstallSnapshot snapshot = *in.snapshot;
    // When this window is not working on the world, a stored RUNNING is stale and reads as ready,
    // and a transfer state is offered as "continue".
    if (!in.busy) {
        if (snapshot.state == InstallState::RUNNING) snapshot.state = InstallState::READY;
        if (transfer_state(snapshot.state))
            return {"ПРОДОЛЖИТЬ", true, QString("Установка была прервана и продолжится при запуске")};
    }
    // While busy, the button is disabled only in transfer and running states; for example, a busy
    // READY stays enabled.
    const bool busy = in.busy && (transfer_state(snapshot.state) || snapshot.state == InstallState::RUNNING);
    const QString label = install_state_label(snapshot);
    QString line;
    switch (snapshot.state) {
        case InstallState::NOT_INSTALLED:
            line = "Требуется установка";
            break;
        case InstallState::READY:
            line = "Установленная версия готова к запуску";
            break;
        case InstallState::REPAIR_REQUIRED:
            line = "Обнаружены повреждённые или отсутствующие файлы";
            break;
        case InstallState::FAILED:
            line = "Операция требует внимания";
            break;
        default:
            // Other states use the label, recased: "ОБНОВИТЬ" becomes "Обновить".
            line = capitalised_words(label);
    }
    return {label, !busy, line};
}

}  // namespace korva::ui::platform
