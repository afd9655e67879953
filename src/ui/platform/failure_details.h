#pragma once
// How the downloads page explains a failed operation, and the details it lets the player copy:
// the reason with every credential and local path hidden, so that it can be pasted into a
// support chat as it is.

#include <QString>

namespace korva::ui::platform {

enum class FailureKind { integrity, storage, network };

// Integrity when the reason speaks of a digest or a damaged file, else storage when it speaks of
// space or a disk, else network.
FailureKind classify_failure(const QString& reason);

struct FailureTexts {
    QString title;
    QString advice;
};
FailureTexts failure_texts(FailureKind kind);

// The reason with credentials replaced by "[скрыто]" (a keyed value after its key and "=", the
// whole value of an Authorization or Cookie header, a bearer token, a bare run of 64 or more hex
// digits) and then every local path, from where it starts to the end of its line, by
// "[локальный путь скрыт]".
QString cleaned_reason(const QString& reason);

struct FailureDetails {
    QString operation_id;
    QString world;
    QString phase;
    QString reason;  // raw; cleaned when the details are written
};
// The four lines the clipboard receives.
QString details_text(const FailureDetails& details);

}  // namespace korva::ui::platform
