#include "core/errors.h"

#include <cstring>

namespace korva {

FileSystemError::FileSystemError(int code, const std::string& message) : Error(message), code_(code) {}

FileSystemError FileSystemError::from_errno(int code, const std::string& context) {
    std::string text = std::strerror(code);
    return FileSystemError(code, context.empty() ? text : context + ": " + text);
}

HttpError::HttpError(int status, const std::string& message, Headers headers, std::string body)
    : UrlError(message), status_(status), headers_(std::move(headers)), body_(std::move(body)) {}

}  // namespace korva
