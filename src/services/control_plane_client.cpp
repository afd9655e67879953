/*
 * Sends authenticated JSON requests to the control plane and turns its refusals into
 * RemotePublishingError. `request` checks the path first, then asks the provider for a fresh token
 * and filters it through usable_token. It then builds the standard headers and lets caller headers
 * replace them by case-insensitive name through set_header. Finally it serialises the payload and
 * hands everything to open_https. An HttpError is turned into a refusal by control_plane_refusal,
 * and a success body is checked by control_plane_answer. The free helpers list_member, id_segment
 * and idempotency_header are what the repositories use to read answers and to build paths and
 * headers.
 */
#include "services/control_plane_client.h"

#include <algorithm>
#include <cctype>

#include "core/https.h"
#include "core/limits.h"
#include "core/uuid.h"
#include "services/service_urls.h"

namespace korva::services {

namespace {

using core::Json;

constexpr const char* INVALID_CONTROL_PLANE_PATH = "Invalid control-plane path";
constexpr const char* SIGN_IN = "Войдите в аккаунт KORVA";
constexpr const char* DEFAULT_CODE = "HTTP_ERROR";
constexpr const char* DEFAULT_MESSAGE = "Control plane rejected the request";

// Compares byte by byte, ignoring case, so "content-type" matches "Content-Type". The
// four-iterator std::equal also requires equal lengths. Each byte is cast to unsigned char first,
// because std::tolower is undefined for negative values.
bool same_name(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Removes every header with the same name in any case before appending, so each name occurs once
// and the value set last wins. The new header goes to the end of the list.
void set_header(RequestHeaders& headers, std::string name, std::string value) {
    auto same = [&](const auto& header) { return same_name(header.first, name); };
    headers.erase(std::remove_if(headers.begin(), headers.end(), same), headers.end());
    headers.emplace_back(std::move(name), std::move(value));
}

// A token is sent as one header line: one that could break it is no session at all.
std::optional<std::string> usable_token(std::optional<std::string> token) {
    if (!token || token->empty()) return std::nullopt;
    // Any control byte, CR and LF included, rejects the whole token rather than being stripped
    // from it. Bytes from 0x80 up pass; for example, a token ending in "\r\n" counts as no
    // session.
    if (std::any_of(token->begin(), token->end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7f;
        }))
        return std::nullopt;
    return token;
}

// A member of an error body as text: absent, null and empty give `fallback`.
std::string text_member(const Json& body, std::string_view key, std::string_view fallback) {
    const Json* value = core::member(body, key);
    if (!value || value->is_null()) return std::string(fallback);
    // The member need not be a JSON string: it goes through core::text_form, and an empty result
    // falls back like an absent one.
    std::string text = core::text_form(*value);
    return text.empty() ? std::string(fallback) : text;
}

// Every malformed success shares this text and code, with no request id and status 0, so its kind
// is internal.
RemotePublishingError invalid_response() {
    return RemotePublishingError("Invalid response", "INVALID_RESPONSE");
}

}  // namespace

RemotePublishingError::RemotePublishingError(const std::string& message, std::string code, std::string request_id,
                                             int status)
    : Error(message), code_(std::move(code)), request_id_(std::move(request_id)), status_(status) {}

ErrorKind RemotePublishingError::kind() const noexcept {
    // Either signal is enough. The signed-out throw in request has status 0 with AUTH_REQUIRED,
    // which gives permission; a 500 carrying any other code gives internal.
    if (code_ == AUTH_REQUIRED || status_ == 401 || status_ == 403) return ErrorKind::permission;
    return ErrorKind::internal;
}

Json control_plane_answer(std::string_view body) {
    Json answer = core::parse_json(body);
    // Valid JSON that is an array, string or number still counts as an invalid response.
    if (!answer.is_object()) throw invalid_response();
    return answer;
}

RemotePublishingError control_plane_refusal(int status, std::string_view body) {
    std::optional<Json> parsed = core::try_parse_json(body);
    const Json empty = Json::object();
    // A body that is not JSON, or not an object, is read as an empty object, so every member falls
    // back. For example, status 502 with an HTML page gives "HTTP_ERROR", the default message, an
    // empty request id and status 502.
    const Json& fields = parsed && parsed->is_object() ? *parsed : empty;
    return RemotePublishingError(text_member(fields, "message", DEFAULT_MESSAGE),
                                 text_member(fields, "code", DEFAULT_CODE), text_member(fields, "requestId", ""),
                                 status);
}

Json list_member(const Json& answer, std::string_view key) {
    const Json* value = core::member(answer, key);
    if (!value || value->is_null()) return Json::array();
    // An object or string under `key` is refused rather than wrapped in a list.
    if (!value->is_array()) throw invalid_response();
    return *value;
}

std::string id_segment(std::string_view id, const std::string& error) {
    // The check runs before encoding, and refused text throws the caller's own message, such as
    // "Invalid submission id".
    if (!is_safe_segment(id)) throw ValueError(error);
    return path_segment(id);
}

std::pair<std::string, std::string> idempotency_header(const std::optional<std::string>& key) {
    // Without a key each call gets a fresh UUID, so two calls never share one; a caller repeating
    // an attempt must pass the earlier key itself.
    return {"Idempotency-Key", key ? *key : core::random_uuid()};
}

// The URL is checked at construction, so a bad one throws "Invalid control-plane URL" before any
// request can be made.
ControlPlaneClient::ControlPlaneClient(std::string base_url, TokenProvider token, double timeout,
                                       core::TransportOptions transport)
    : base_url_(checked_service_base(std::move(base_url), "Invalid control-plane URL")),
      token_(std::move(token)),
      timeout_(timeout),
      transport_(std::move(transport)) {}

Json ControlPlaneClient::request(std::string_view path, std::string_view method, const std::optional<Json>& payload,
                                 const std::optional<std::string>& data, const RequestHeaders& headers) const {
    if (!is_plain_service_path(path)) throw ValueError(INVALID_CONTROL_PLANE_PATH);
    // The provider is called on every request, so signing out takes effect at once. A client built
    // with an empty provider behaves as signed out.
    std::optional<std::string> token = usable_token(token_ ? token_() : std::nullopt);
    // Thrown before any connection is opened, with status 0; kind() still reports permission
    // because of the code.
    if (!token) throw RemotePublishingError(SIGN_IN, std::string(AUTH_REQUIRED));

    core::HttpRequest http;
    http.url = base_url_ + std::string(path);
    http.method = std::string(method);
    // X-Request-Id is a new UUID for each call unless the caller's headers replace it.
    http.headers = {{"Accept", "application/json"},
                    {"Authorization", "Bearer " + *token},
                    {"User-Agent", std::string(CONTROL_PLANE_USER_AGENT)},
                    {"X-Request-Id", core::random_uuid()}};
    // Caller headers win over the standard ones in any case; for example, passing "authorization"
    // replaces the bearer header.
    for (const auto& [name, value] : headers) set_header(http.headers, name, value);
    http.body = data;
    if (payload) {
        // Compact, and ASCII only: every other character travels as a \u escape.
        try {
            http.body = payload->dump(-1, ' ', true, Json::error_handler_t::strict);
        } catch (const Json::exception&) {
            // The strict error handler throws on invalid UTF-8, and that is reported as a
            // ValueError about the body rather than as a transport failure.
            throw ValueError("Request body holds text that is not UTF-8");
        }
        // Set after the caller's headers, so with a payload the JSON content type replaces any
        // Content-Type the caller passed.
        set_header(http.headers, "Content-Type", "application/json");
    } else if (!http.body && method != "GET") {
        // An explicit empty body: without a length the peer would wait for one that never comes.
        http.body = std::string();
    }

    std::string body;
    try {
        // No host list: the request and every redirect hop stay on the service's origin, as a
        // request carrying the session must.
        auto response = core::open_https(http, timeout_, std::nullopt, transport_);
        // read_limited stops at MAX_CONTROL_PLANE_BODY, whatever length the peer announces.
        body = core::read_limited(*response, MAX_CONTROL_PLANE_BODY);
    } catch (const HttpError& error) {
        // Only HttpError is converted; transport, time-out and size failures propagate unchanged.
        throw control_plane_refusal(error.status(), error.body());
    }
    return control_plane_answer(body);
}

}  // namespace korva::services
