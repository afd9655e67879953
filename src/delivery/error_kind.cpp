/*
 * Maps an exception to the text of its error kind. The kind is read only from exceptions derived
 * from the project's Error type.
 */
#include "delivery/error_kind.h"

#include "core/errors.h"

namespace korva::delivery {

std::string classify_error(const std::exception& error) {
    const auto* ours = dynamic_cast<const Error*>(&error);
    // A failed cast gives null, so a foreign exception reaches "internal" here, as the internal
    // kind does through its break.
    switch (ours ? ours->kind() : ErrorKind::internal) {
        case ErrorKind::integrity:
            return "integrity";
        case ErrorKind::storage:
            return "storage";
        case ErrorKind::network:
            return "network";
        case ErrorKind::permission:
            return "permission";
        case ErrorKind::internal:
            break;
    }
    return "internal";
}

}  // namespace korva::delivery
