#pragma once
// How the launcher's service clients build the URLs they call: a checked base, the service's own
// path syntax appended to it, identifiers as single path segments and form-encoded queries.

#include <string>
#include <string_view>

namespace korva::services {

// `base` without its trailing "/", once it passes the origin policy (core::origin's ValueError
// otherwise). A base holding a query or fragment would swallow every appended path: ValueError
// `error` for that.
std::string checked_service_base(std::string base, const std::string& error);

// Only the service's own path syntax: it begins with one "/", and holds no backslash, space or
// control character, which the transport could read differently ("//" would name another host).
bool is_plain_service_path(std::string_view path);

// True for text that can name one path segment: 1 to 128 bytes, not "." or "..", and free of
// "/", "\", "?", "#" and control characters.
bool is_safe_segment(std::string_view text);

// `text` percent-encoded as one path segment: letters, digits and "-._~" stay, every other byte
// becomes "%XX" (upper-case hexadecimal).
std::string path_segment(std::string_view text);

// `text` encoded as a form value: as path_segment, except that a space becomes "+".
std::string form_value(std::string_view text);

}  // namespace korva::services
