/*
 * Validates and shapes names before they reach the file system: each check either returns the
 * accepted text or throws ValueError with the player-facing message. safe_filename, file_label and
 * the version checks look at ASCII bytes only, while instance_name and name_with_suffix count
 * UTF-8 characters so the 64-character limit applies to what the player sees.
 */
#include "instances/names.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/utf8.h"

namespace korva::instances {

namespace {

bool ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string safe_filename(std::string_view value) {
    const bool allowed = std::all_of(value.begin(), value.end(), [](char c) {
        return ascii_alnum(c) || c == '.' || c == '_' || c == '+' || c == '(' || c == ')' || c == '-' || c == ' ';
    });
    // The empty check follows all_of because all_of is true for an empty range; "." and ".." pass
    // the character test and are refused by name.
    if (!allowed || value.empty() || value == "." || value == "..") throw ValueError("Недопустимое имя файла");
    return std::string(value);
}

std::string instance_name(std::string_view value) {
    const std::string_view name = core::ascii_trim(value);
    if (name.empty() || !core::is_valid_utf8(name) || core::character_count(name) > NAME_LIMIT)
        throw ValueError("Название сборки должно содержать 1–64 символа");
    return std::string(name);
}

std::string name_with_suffix(std::string_view base, std::string_view suffix) {
    // A suffix that is not valid UTF-8 is counted in bytes instead. Example: suffix " (2)" is 4
    // characters, so room is 60 and at most 60 characters of the trimmed base are kept.
    const std::size_t suffix_length = core::is_valid_utf8(suffix) ? core::character_count(suffix) : suffix.size();
    const std::size_t room = suffix_length < NAME_LIMIT ? NAME_LIMIT - suffix_length : 0;
    std::string_view rest = core::ascii_trim(base);
    std::string out;
    for (std::size_t taken = 0; taken < room && !rest.empty(); ++taken) {
        const auto c = core::decode_utf8(rest);
        // Stops at the first byte that does not decode, so the result never ends inside a
        // character.
        if (!c) break;
        out.append(rest.substr(0, c->length));
        rest.remove_prefix(c->length);
    }
    out = std::string(core::ascii_trim(out));
    return out + std::string(suffix);
}

void check_minecraft_version(std::string_view version) {
    int groups = 0;
    std::size_t i = 0;
    bool valid = !version.empty();
    while (valid && i <= version.size()) {
        const std::size_t start = i;
        while (i < version.size() && version[i] >= '0' && version[i] <= '9') ++i;
        valid = i > start;
        ++groups;
        if (i == version.size()) break;
        valid = valid && version[i] == '.';
        ++i;
    }
    if (!valid || groups < 2 || groups > 3) throw ValueError("Некорректная версия Minecraft");
}

void check_loader_version(std::string_view version) {
    const bool plain = std::all_of(version.begin(), version.end(), [](char c) {
        return ascii_alnum(c) || c == '.' || c == '-' || c == '+' || c == '_';
    });
    if (!plain || version.size() > LOADER_VERSION_LIMIT || version.find("..") != std::string_view::npos)
        throw ValueError("Некорректная версия загрузчика");
}

std::string file_label(std::string_view label, std::string_view fallback) {
    std::string out;
    for (char c : label) {
        const bool kept =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (kept)
            out += c;
        else if (out.empty() || out.back() != '-')
            out += '-';
    }
    const std::size_t first = out.find_first_not_of('-');
    if (first == std::string::npos) return std::string(fallback);
    return out.substr(first, out.find_last_not_of('-') - first + 1);
}

}  // namespace korva::instances
