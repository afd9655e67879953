/*
 * Implements the header's character helpers. Code points are walked with the shared UTF-8 decoder,
 * while classification and case mapping go through Qt's QChar and QString, with text crossing into
 * Qt and back as UTF-8.
 */
#include "studio/unicode_text.h"

#include <algorithm>

#include <QChar>
#include <QString>

namespace korva::studio {

namespace {

QString qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string std_text(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool is_space(std::optional<char32_t> code) {
    return code && is_unicode_space(*code);
}

}  // namespace

std::int64_t character_count(std::string_view text) {
    return static_cast<std::int64_t>(core::character_count(text));
}

// Counts down a copy of `count`, so zero or a negative count gives an empty result. An invalid
// byte uses up one of the count.
std::string first_characters(std::string_view text, std::int64_t count) {
    std::string cut;
    each_character(text, [&](std::optional<char32_t>, std::string_view bytes) {
        if (count-- > 0) cut += bytes;
    });
    return cut;
}

bool is_unicode_space(char32_t code) {
    // The information separators U+001C..U+001F separate text too, though Qt files them as controls.
    return QChar::isSpace(code) || (code >= 0x1C && code <= 0x1F);
}

bool is_letter_or_number(char32_t code) {
    return QChar::isLetterOrNumber(code);
}

// `first` and `end` hold the byte offsets of the first non-space character and just past the last
// one. Empty or all-space text leaves first at size and end at 0, so the result is empty. Invalid
// bytes count as non-space and are kept.
std::string unicode_trim(std::string_view text) {
    std::size_t at = 0;
    std::size_t first = text.size();
    std::size_t end = 0;
    each_character(text, [&](std::optional<char32_t> code, std::string_view bytes) {
        if (!is_space(code)) {
            first = std::min(first, at);
            end = at + bytes.size();
        }
        at += bytes.size();
    });
    return first < end ? std::string(text.substr(first, end - first)) : std::string();
}

// Starts with one empty word, and a run of spaces opens at most one new word. A trailing empty
// word is removed, so "" and "  " both give an empty list.
std::vector<std::string> unicode_words(std::string_view text) {
    std::vector<std::string> words(1);
    each_character(text, [&](std::optional<char32_t> code, std::string_view bytes) {
        if (!is_space(code))
            words.back().append(bytes);
        else if (!words.back().empty())
            words.emplace_back();
    });
    if (words.back().empty()) words.pop_back();
    return words;
}

std::string unicode_upper(std::string_view text) {
    return std_text(qt_text(text).toUpper());
}

std::string unicode_lower(std::string_view text) {
    return std_text(qt_text(text).toLower());
}

}  // namespace korva::studio
