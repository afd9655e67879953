#include "core/json.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/nesting_depth.h"

namespace korva::core {

std::string to_file_text(const Json& value) {
    try {
        return value.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception& e) {
        throw ValueError(std::string("JSON value cannot be written: ") + e.what());
    }
}

namespace {

void append_line_text(const Json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::strict);
            out += ": ";
            append_line_text(it.value(), out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i != 0) out += ", ";
            append_line_text(value[i], out);
        }
        out += ']';
    } else {
        out += value.dump(-1, ' ', false, Json::error_handler_t::strict);
    }
}

}  // namespace

std::string to_line_text(const Json& value) {
    std::string out;
    try {
        append_line_text(value, out);
    } catch (const Json::exception& e) {
        throw ValueError(std::string("JSON value cannot be written: ") + e.what());
    }
    return out;
}

void check_json_depth(std::string_view text) {
    if (nests_deeper_than(text, MAX_JSON_DEPTH, TextSyntax::json))
        throw ValueError("Invalid JSON: nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
}

Json parse_json(std::string_view text) {
    check_json_depth(text);
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw ValueError(std::string("Invalid JSON: ") + e.what());
    }
}

std::optional<Json> try_parse_json(std::string_view text) {
    if (nests_deeper_than(text, MAX_JSON_DEPTH, TextSyntax::json)) return std::nullopt;
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

std::int64_t whole_number(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw ValueError("Number out of range: " + value.dump());
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) throw ValueError("Not a whole number: " + value.dump());
        return static_cast<std::int64_t>(std::trunc(d));
    }
    if (value.is_string()) {
        std::string_view text = ascii_trim(value.get_ref<const std::string&>());
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        std::int64_t out = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) return out;
    }
    throw ValueError("Not a whole number: " + value.dump());
}

std::string text_form(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string string_or(const Json& object, std::string_view key, std::string_view fallback) {
    const Json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

}  // namespace korva::core
