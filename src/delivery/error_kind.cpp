#include "delivery/error_kind.h"

#include <cerrno>

#include "core/case_folding.h"
#include "core/errors.h"

namespace korva::delivery {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A path, URL or dotted host name: a separator anywhere, or a dot between two characters.
bool names_a_place(std::string_view token) {
    if (token.find_first_of("/\\") != std::string_view::npos) return true;
    for (std::size_t i = 1; i + 1 < token.size(); ++i)
        if (token[i] == '.' && !is_space(token[i + 1]) && token[i + 1] != '.') return true;
    return false;
}

#ifdef _WIN32
constexpr int ACCESS_CODES[] = {5};                    // ERROR_ACCESS_DENIED
constexpr int CONNECTION_CODES[] = {1225, 1236, 121};  // refused, aborted, timed out
#else
constexpr int ACCESS_CODES[] = {EACCES, EPERM};
constexpr int CONNECTION_CODES[] = {ECONNREFUSED, ECONNRESET, ECONNABORTED, ETIMEDOUT, EHOSTUNREACH, ENETUNREACH};
#endif

bool contains_any(const std::string& text, std::initializer_list<std::string_view> needles) {
    for (std::string_view needle : needles)
        if (text.find(needle) != std::string::npos) return true;
    return false;
}

template <std::size_t N>
bool code_in(const std::exception& error, const int (&codes)[N]) {
    const auto* os = dynamic_cast<const FileSystemError*>(&error);
    if (!os) return false;
    for (int code : codes)
        if (os->code() == code) return true;
    return false;
}

}  // namespace

std::string message_words(std::string_view message) {
    std::string out;
    std::size_t i = 0;
    while (i < message.size()) {
        while (i < message.size() && is_space(message[i])) ++i;
        std::size_t end = i;
        while (end < message.size() && !is_space(message[end])) ++end;
        std::string_view token = message.substr(i, end - i);
        if (!token.empty() && !names_a_place(token)) {
            if (!out.empty()) out += ' ';
            out += token;
        }
        i = end;
    }
    return out;
}

std::string classify_error(const std::exception& error) {
    const std::string text = core::case_fold(message_words(error.what()));
    if (contains_any(text, {"sha", "hash", "повреж", "размер файла"})) return "integrity";
    if (contains_any(text, {"space", "мест", "disk"})) return "storage";
    if (dynamic_cast<const UrlError*>(&error) || dynamic_cast<const TimeoutError*>(&error) ||
        code_in(error, CONNECTION_CODES))
        return "network";
    if (dynamic_cast<const PermissionError*>(&error) || code_in(error, ACCESS_CODES)) return "permission";
    return "internal";
}

}  // namespace korva::delivery
