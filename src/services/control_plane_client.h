#pragma once
// The client of the control plane: the authenticated web service behind world submissions,
// their review, staging publication and technical oversight. Every request carries the
// player's account session, read afresh each time; the service's refusals become
// RemotePublishingError with the service's own code, text and request id.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/json.h"
#include "core/transport_options.h"

namespace korva::services {

inline constexpr std::string_view CONTROL_PLANE_USER_AGENT = "KORVA-Launcher/0.9.24";
// Ceiling of any answer of the control plane, success or error.
inline constexpr std::int64_t MAX_CONTROL_PLANE_BODY = 2 * 1024 * 1024;
inline constexpr double DEFAULT_CONTROL_PLANE_TIMEOUT = 30.0;

inline constexpr std::string_view AUTH_REQUIRED = "AUTH_REQUIRED";

// A request the control plane refused, or one that could not be made without a session. A
// missing session and the statuses 401 and 403 are of the permission kind, so the window asks
// the player to sign in; every other refusal is internal: the service's own words say what went
// wrong, and retrying the same request would not change it.
class RemotePublishingError : public Error {
public:
    RemotePublishingError(const std::string& message, std::string code, std::string request_id = {}, int status = 0);

    const std::string& code() const noexcept { return code_; }
    const std::string& request_id() const noexcept { return request_id_; }
    // The HTTP status of the refusal; 0 when the service gave none.
    int status() const noexcept { return status_; }

    ErrorKind kind() const noexcept override;

private:
    std::string code_;
    std::string request_id_;
    int status_;
};

using TokenProvider = std::function<std::optional<std::string>()>;
using RequestHeaders = std::vector<std::pair<std::string, std::string>>;

class ControlPlaneClient {
public:
    // `base_url` must pass the origin policy; a trailing "/" is dropped. `token` is asked before
    // every request and gives the account session, or nothing when signed out.
    ControlPlaneClient(std::string base_url, TokenProvider token, double timeout = DEFAULT_CONTROL_PLANE_TIMEOUT,
                       core::TransportOptions transport = {});

    // Sends one request and returns the answer's JSON object. `payload`, when given, is the body
    // as compact ASCII JSON and replaces `data`; `headers` add to or replace the standard ones.
    // Throws ValueError "Invalid control-plane path" before anything else for a path that is not
    // the service's own; RemotePublishingError AUTH_REQUIRED without a session, before any
    // network use; RemotePublishingError for an error status (the body's code, message and
    // requestId, else "HTTP_ERROR" and "Control plane rejected the request") and "Invalid
    // response" for a success whose JSON is not an object. Transport, time-out, size and JSON
    // failures pass as they are.
    core::Json request(std::string_view path, std::string_view method = "GET",
                       const std::optional<core::Json>& payload = std::nullopt,
                       const std::optional<std::string>& data = std::nullopt, const RequestHeaders& headers = {}) const;

    const std::string& base_url() const { return base_url_; }

private:
    std::string base_url_;
    TokenProvider token_;
    double timeout_;
    core::TransportOptions transport_;
};

// A success answer's body as `request` answers it: its JSON object. Throws parse_json's ValueError
// for a body that is not JSON and RemotePublishingError "Invalid response" for one that is no
// object.
core::Json control_plane_answer(std::string_view body);

// The refusal an error answer of `status` with `body` stands for: the body's "code", "message"
// and "requestId" when it is a JSON object that has them, else "HTTP_ERROR" and "Control plane
// rejected the request".
RemotePublishingError control_plane_refusal(int status, std::string_view body);

// The list an answer holds under `key`: an empty list when it is absent or null,
// RemotePublishingError "Invalid response" when it is something else.
core::Json list_member(const core::Json& answer, std::string_view key);

// An identifier the service gave, percent-encoded as one path segment. ValueError `error` for
// text that cannot stand as one segment (empty, over 128 bytes, "." or "..", a separator or a
// control character): it would change which resource the path names.
std::string id_segment(std::string_view id, const std::string& error);

// The header pair of an Idempotency-Key: `key` when given, else a fresh random UUID.
std::pair<std::string, std::string> idempotency_header(const std::optional<std::string>& key = std::nullopt);

}  // namespace korva::services
