#include "ui/platform/failure_details.h"

#include <QRegularExpression>
#include <QStringList>

#include <initializer_list>

namespace korva::ui::platform {
namespace {

bool contains_any(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (text.contains(QString::fromUtf8(word))) return true;
    return false;
}

QRegularExpression pattern(const char* expression) {
    return QRegularExpression(QString::fromUtf8(expression), QRegularExpression::CaseInsensitiveOption |
                                                                 QRegularExpression::UseUnicodePropertiesOption);
}

}  // namespace

FailureKind classify_failure(const QString& reason) {
    const QString lower = reason.toLower();
    if (contains_any(lower, {"sha", "hash", "повреж", "размер файла"})) return FailureKind::integrity;
    if (contains_any(lower, {"space", "disk", "мест"})) return FailureKind::storage;
    return FailureKind::network;
}

FailureTexts failure_texts(FailureKind kind) {
    switch (kind) {
        case FailureKind::integrity:
            return {"Проверка файла не пройдена", "Korva не будет использовать повреждённый файл."};
        case FailureKind::storage:
            return {"Недостаточно места", "Освободите место в папке установки и повторите попытку."};
        case FailureKind::network:
            break;
    }
    return {"Не удалось загрузить файл", "Проверьте подключение к интернету и повторите попытку."};
}

QString cleaned_reason(const QString& reason) {
    static const QString hidden = QString::fromUtf8("[скрыто]");
    static const QString hidden_path = QString::fromUtf8("[локальный путь скрыт]");
    // A header's value runs to the end of its line: "Authorization: Bearer x" and
    // "Cookie: a=1; b=2" hide all of it, not just the first word.
    static const QRegularExpression header =
        pattern(R"(\b((?:proxy-)?authorization|(?:set-)?cookie)\s*[:=]\s*[^\r\n]*)");
    static const QRegularExpression keyed =
        pattern(R"((token|secret|password|passwd|api[_-]?key)\s*[:=]\s*(?:(?:bearer|basic)\s+)?("[^"]*"|'[^']*'|\S+))");
    static const QRegularExpression bearer = pattern(R"(\b(bearer)\s+(?!\[скрыто\])\S+)");
    static const QRegularExpression hex = pattern(R"((?<![0-9a-f])[0-9a-f]{64,}(?![0-9a-f]))");
    // Paths may hold spaces, so a path hides the rest of its line: a drive letter or a UNC share,
    // and a POSIX path or one in the home folder (a "/" or "~/" that does not continue a word,
    // a URL or another path).
    static const QRegularExpression windows_path = pattern(R"((\b[a-z]:[\\/]|\\\\[^\s\\]+\\)[^\r\n]*)");
    static const QRegularExpression posix_path = pattern(R"((?<![\w.:/\\~-])(~/|/(?=[^\s/]))[^\r\n]*)");

    QString text = reason;
    text.replace(header, "\\1=" + hidden);
    text.replace(keyed, "\\1=" + hidden);
    text.replace(bearer, "\\1 " + hidden);
    text.replace(hex, hidden);
    text.replace(windows_path, hidden_path);
    text.replace(posix_path, hidden_path);
    return text;
}

QString details_text(const FailureDetails& details) {
    return QStringList{
        "operation ID: " + details.operation_id,
        "world: " + details.world,
        "phase: " + details.phase,
        "error: " + cleaned_reason(details.reason),
    }
        .join('\n');
}

}  // namespace korva::ui::platform
