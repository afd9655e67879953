// What the control-plane client and its repositories send for each operation, and how the
// service's refusals and odd answers come back.

#include <regex>

#include "control_plane_fixture.h"
#include "services/remote_review.h"
#include "services/remote_submissions.h"
#include "services/remote_tech.h"

namespace korva::services::test {
namespace {

using core::Json;

// Lowercase only, with version nibble 4 and variant 8, 9, a or b; an upper-case id does not match.
const std::regex UUID_V4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// regex_match needs the whole text to match, so a UUID with anything around it fails.
bool is_uuid_v4(const std::string& text) {
    return std::regex_match(text, UUID_V4);
}

// Each operation must make exactly one request, and its method, path, standard headers, body and
// idempotency key are checked.
TEST_F(ControlPlaneTest, EveryOperationSendsItsMethodPathHeadersAndBody) {
    const Json everything = {
        {"submissions", {"s1"}}, {"submission", {{"id", "s1"}}}, {"events", {"e1"}}, {"capabilities", {"review:read"}}};
    // Every call gets the same object, so each repository must pick its own member. list and inbox
    // take "submissions", get takes "submission", audit takes "events", and the rest return the
    // whole object.
    service_.before = [&](const Call&) -> std::optional<Reply> { return Reply{200, everything.dump()}; };
    RemoteSubmissionRepository submissions(client(), dir_ / "uploads.json");
    RemoteReviewRepository review(client());
    RemoteTechRepository tech(client());
    // A space, a plus and é as UTF-8. In the path they become %20, %2B and %C3%A9; the audit query
    // further down encodes a space as '+'.
    const std::string id = "a b+\xc3\xa9";
    const std::string encoded = "a%20b%2B%C3%A9";
    const Json metadata = {{"title", "\xd0\x9c\xd0\xb8\xd1\x80 \"x\""}, {"n", 1}};

    // none means no Idempotency-Key header, fresh means a UUID v4 the client makes, and given
    // means the caller's key is passed through unchanged.
    enum class Key { none, fresh, given };
    struct Case {
        std::function<Json()> call;
        std::string line;
        std::optional<std::string> body;
        Key key;
        Json result;
    };
    // decide with only three arguments sends an empty comment, category "General" and an empty
    // target. audit() with no arguments still sends both query names, with empty values.
    const Case cases[] = {
        {[&] { return submissions.capabilities(); }, "GET /api/v1/capabilities", {}, Key::none, everything},
        {[&] { return submissions.create(metadata); }, "POST /api/v1/submissions",
         R"({"title":"\u041c\u0438\u0440 \"x\"","n":1})", Key::fresh, everything},
        {[&] { return submissions.create(Json::object(), "key-1"); }, "POST /api/v1/submissions", "{}", Key::given,
         everything},
        {[&] { return submissions.list(); }, "GET /api/v1/submissions", {}, Key::none, {"s1"}},
        {[&] { return *submissions.get(id); }, "GET /api/v1/submissions/" + encoded, {}, Key::none, {{"id", "s1"}}},
        {[&] { return submissions.finalize(id); }, "POST /api/v1/submissions/" + encoded + "/finalize", "{}",
         Key::fresh, everything},
        {[&] { return submissions.withdraw(id); }, "POST /api/v1/submissions/" + encoded + "/withdraw", "{}",
         Key::fresh, everything},
        {[&] { return review.inbox(); }, "GET /api/v1/review/submissions", {}, Key::none, {"s1"}},
        {[&] { return review.decide(id, "approve", 3); }, "POST /api/v1/review/submissions/" + encoded + "/decision",
         R"({"decision":"approve","expectedVersion":3,"comment":"","category":"General","target":""})", Key::fresh,
         everything},
        {[&] { return review.decide(id, "reject", "v7", "Safety", "Broken spawn", "spawn.nbt"); },
         "POST /api/v1/review/submissions/" + encoded + "/decision",
         R"({"decision":"reject","expectedVersion":"v7","comment":"Broken spawn","category":"Safety","target":"spawn.nbt"})",
         Key::fresh, everything},
        {[&] { return review.publish_staging(id); }, "POST /api/v1/staging/publish/" + encoded, "{}", Key::fresh,
         everything},
        {[&] { return tech.overview(); }, "GET /api/v1/tech/overview", {}, Key::none, everything},
        {[&] { return tech.audit(); }, "GET /api/v1/tech/audit?action=&target=", {}, Key::none, {"e1"}},
        {[&] { return tech.audit("world publish", "a&b=c/d?\xc3\xa9"); },
         "GET /api/v1/tech/audit?action=world+publish&target=a%26b%3Dc%2Fd%3F%C3%A9",
         {},
         Key::none,
         {"e1"}},
    };

    // Gathers every X-Request-Id; the size check at the end shows that no two calls shared one.
    std::set<std::string> request_ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Empties the log so that calls() holds only this case's request.
        service_.clear_log();
        EXPECT_EQ(c.call(), c.result);
        const std::vector<Call> calls = service_.calls();
        // Exactly one request: no retry or extra preliminary call.
        ASSERT_EQ(calls.size(), 1u);
        const Call& sent = calls[0];
        EXPECT_EQ(sent.line(), c.line);
        EXPECT_EQ(sent.header("Accept"), "application/json");
        EXPECT_EQ(sent.header("Authorization"), "Bearer " + SESSION);
        EXPECT_EQ(sent.header("User-Agent"), "KORVA-Launcher/0.9.24");
        EXPECT_TRUE(is_uuid_v4(sent.header("X-Request-Id"))) << sent.header("X-Request-Id");
        request_ids.insert(sent.header("X-Request-Id"));
        // Content-Type appears exactly when a body is expected, so GET requests carry none.
        EXPECT_EQ(sent.headers.count("Content-Type") == 1, c.body.has_value());
        if (c.body) {
            EXPECT_EQ(sent.body, *c.body);
            EXPECT_EQ(sent.header("Content-Type"), "application/json");
        }
        switch (c.key) {
            case Key::none:
                EXPECT_EQ(sent.headers.count("Idempotency-Key"), 0u);
                break;
            case Key::fresh:
                EXPECT_TRUE(is_uuid_v4(sent.header("Idempotency-Key"))) << sent.header("Idempotency-Key");
                break;
            case Key::given:
                EXPECT_EQ(sent.header("Idempotency-Key"), "key-1");
                break;
        }
    }
    EXPECT_EQ(request_ids.size(), std::size(cases));
}

// `answer` is captured by reference, so reassigning it later changes what every following call
// receives.
TEST_F(ControlPlaneTest, AbsentListsAreEmptyAndAnythingElseIsAnInvalidResponse) {
    Json answer = Json::object();
    service_.before = [&](const Call&) -> std::optional<Reply> { return Reply{200, answer.dump()}; };
    RemoteSubmissionRepository submissions(client(), dir_ / "uploads.json");
    RemoteReviewRepository review(client());
    RemoteTechRepository tech(client());
    // With an empty object, a list member that is absent reads as an empty array and an absent
    // submission reads as nullopt.
    EXPECT_EQ(submissions.list(), Json::array());
    EXPECT_EQ(submissions.get("s1"), std::nullopt);
    EXPECT_EQ(review.inbox(), Json::array());
    EXPECT_EQ(tech.audit("a", "b"), Json::array());

    // A list given as an object, or as text, is refused rather than treated as empty.
    answer = {{"submissions", {{"id", "s1"}}}, {"events", "many"}};
    EXPECT_EQ(message_of<RemotePublishingError>([&] { submissions.list(); }), "Invalid response");
    EXPECT_EQ(message_of<RemotePublishingError>([&] { tech.audit(); }), "Invalid response");
}

TEST_F(ControlPlaneTest, CallerHeadersAddToOrReplaceTheStandardOnesButAPayloadIsAlwaysJson) {
    // The lower-case "accept" replaces the standard Accept instead of adding a second one. The
    // JSON payload wins over both the raw body and the caller's Content-Type.
    client().request("/api/v1/x", "POST", Json{{"a", 1}}, std::string("ignored"),
                     {{"accept", "text/plain"}, {"Content-Type", "text/plain"}, {"X-Extra", "1"}});
    // With no JSON payload the raw body goes as given. Its length of 9 keeps the embedded NUL, and
    // the caller's Content-Type is kept.
    client().request("/api/v1/y", "PUT", std::nullopt, std::string("raw\0bytes", 9),
                     {{"Content-Type", "application/octet-stream"}});
    const std::vector<Call> calls = service_.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].headers.count("Accept"), 1u);
    EXPECT_EQ(calls[0].header("Accept"), "text/plain");
    EXPECT_EQ(calls[0].header("X-Extra"), "1");
    EXPECT_EQ(calls[0].headers.count("Content-Type"), 1u);
    EXPECT_EQ(calls[0].header("Content-Type"), "application/json");
    EXPECT_EQ(calls[0].body, R"({"a":1})");
    EXPECT_EQ(calls[1].body, std::string("raw\0bytes", 9));
    EXPECT_EQ(calls[1].header("Content-Type"), "application/octet-stream");
}

TEST_F(ControlPlaneTest, RefusalsCarryTheServiceCodeMessageAndRequestId) {
    struct Case {
        int status;
        std::string body;
        std::string content_type;
        std::string code, message, request_id;
        ErrorKind kind;
    };
    const std::string fallback = "Control plane rejected the request";
    // A JSON error object supplies the code, message and request id. A body that is empty, HTML or
    // not an object falls back to HTTP_ERROR and the fallback text. A numeric code 7 comes back as
    // "7", and a null message uses the fallback. 401 and 403 map to permission, the rest to
    // internal, and a success whose body is not an object is INVALID_RESPONSE.
    const Case cases[] = {
        {409, R"({"code":"VERSION_CONFLICT","message":"Версия изменилась","requestId":"req-9"})", "application/json",
         "VERSION_CONFLICT", "Версия изменилась", "req-9", ErrorKind::internal},
        {500, "", "application/json", "HTTP_ERROR", fallback, "", ErrorKind::internal},
        {502, "<html>Bad gateway</html>", "text/html", "HTTP_ERROR", fallback, "", ErrorKind::internal},
        {403, "[1, 2]", "application/json", "HTTP_ERROR", fallback, "", ErrorKind::permission},
        {401, R"({"code": 7, "message": null})", "application/json", "7", fallback, "", ErrorKind::permission},
        {200, "[1]", "application/json", "INVALID_RESPONSE", "Invalid response", "", ErrorKind::internal},
    };
    // The handler reads whatever case this points to at call time, so the loop only has to move it
    // before each request.
    const Case* current = nullptr;
    service_.before = [&](const Call&) -> std::optional<Reply> {
        return Reply{current->status, current->body, current->content_type};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        current = &c;
        auto error = thrown<RemotePublishingError>([&] { client().request("/api/v1/capabilities"); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(std::string(error->what()), c.message);
        EXPECT_EQ(error->request_id(), c.request_id);
        EXPECT_EQ(error->kind(), c.kind);
    }

    // A success that is not JSON at all, or too large, passes as the reading error it is.
    const Case not_json{200, "<html>hi</html>", "text/html", "", "", "", ErrorKind::internal};
    // rfind at position 0 tests for a prefix: the message must start with "Invalid JSON".
    current = &not_json;
    EXPECT_EQ(message_of<ValueError>([&] { client().request("/api/v1/capabilities"); }).rfind("Invalid JSON", 0), 0u);
    // One byte over MAX_CONTROL_PLANE_BODY, all spaces.
    const Case too_large{
        200, std::string(MAX_CONTROL_PLANE_BODY + 1, ' '), "application/json", "", "", "", ErrorKind::internal};
    current = &too_large;
    EXPECT_EQ(message_of<ValueError>([&] { client().request("/api/v1/capabilities"); }), "Response exceeds byte limit");
}

TEST_F(ControlPlaneTest, WithoutASessionOrWithABadPathNothingIsSent) {
    // No token, an empty token, and a token carrying CR LF are all handled alike as no session.
    for (const std::optional<std::string>& token :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("a\r\nX-Evil: 1")}) {
        auto error = thrown<RemotePublishingError>([&] { client(token).request("/api/v1/capabilities"); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), "AUTH_REQUIRED");
        EXPECT_EQ(std::string(error->what()), "Войдите в аккаунт KORVA");
        EXPECT_EQ(error->kind(), ErrorKind::permission);
    }

    // Counts how often the session is asked for, to show the path is checked before the token is
    // read.
    int asked = 0;
    ControlPlaneClient counting(
        "https://control.test",
        [&] {
            ++asked;
            return std::optional<std::string>(SESSION);
        },
        5.0, bench_.transport());
    // These are refused: no leading slash, a second host written as "//", a backslash, a space,
    // and an empty path.
    for (const char* path : {"api/v1/capabilities", "//other.test/api", "/api\\v1", "/api/v1 x", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(message_of<ValueError>([&] { counting.request(path); }), "Invalid control-plane path");
    }
    EXPECT_EQ(asked, 0);
    // Neither the session provider nor the service was reached.
    EXPECT_EQ(host_.request_count(), 0u);
}

TEST_F(ControlPlaneTest, IdentifiersThatAreNotOneSegmentAreRefusedBeforeSending) {
    RemoteSubmissionRepository submissions(client(), dir_ / "uploads.json");
    RemoteReviewRepository review(client());
    for (const std::string& id :
         {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("a\\b"),
          std::string("a\nb"), std::string("x?y"), std::string(129, 'a')}) {
        // These are refused: empty, "." and "..", slash and backslash, a line feed, a query mark,
        // and 129 characters.
        SCOPED_TRACE(id);
        EXPECT_EQ(message_of<ValueError>([&] { submissions.get(id); }), "Invalid submission id");
        EXPECT_EQ(message_of<ValueError>([&] { submissions.finalize(id); }), "Invalid submission id");
        EXPECT_EQ(message_of<ValueError>([&] { review.decide(id, "approve", 1); }), "Invalid submission id");
        EXPECT_EQ(message_of<ValueError>([&] { review.publish_staging(id); }), "Invalid submission id");
    }
    EXPECT_EQ(host_.request_count(), 0u);
    // 128 characters is still accepted and sent as one path segment.
    submissions.get(std::string(128, 'a'));
    EXPECT_EQ(service_.lines(), std::vector<std::string>{"GET /api/v1/submissions/" + std::string(128, 'a')});
}

TEST_F(ControlPlaneTest, RefusalsAndChangeRequestsNeedAComment) {
    RemoteReviewRepository review(client());
    for (const auto& [decision, message] : std::vector<std::pair<std::string, std::string>>{
             {"reject", ""}, {"reject", "   "}, {"request_changes", "\t\n"}}) {
        // The structured bindings are captured through explicit init-captures, since C++17 lambdas
        // cannot capture them directly.
        EXPECT_EQ(message_of<ValueError>([&, &decision = decision, &message = message] {
                      review.decide("s1", decision, 1, "General", message);
                  }),
                  "Review comment is required");
    }
    // Whitespace-only comments count as empty for both reject and request_changes, and the check
    // runs before any request.
    EXPECT_EQ(host_.request_count(), 0u);
}

TEST_F(ControlPlaneTest, ARedirectToAnotherHostNeverCarriesTheSession) {
    auto& other = bench_.add_host("other.test");
    other.server().Get(
        ".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    other.server().Put(
        ".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    // POST calls fall through to the fake's upload handling, so an upload session opens. Every GET
    // and PUT is answered with a 307 to the same target on other.test.
    service_.before = [](const Call& call) -> std::optional<Reply> {
        if (call.method == "POST") return std::nullopt;
        return Reply{307, "", "", "https://other.test" + call.target};
    };
    const std::string file = (dir_ / "world.zip").string();
    korva::test::write_text(file, "world bytes");
    RemoteSubmissionRepository submissions(client(), dir_ / "uploads.json");

    EXPECT_EQ(message_of<ValueError>([&] { submissions.capabilities(); }),
              "Redirect to an untrusted origin is forbidden");
    // The upload gets as far as its first part, whose redirect is refused.
    EXPECT_EQ(message_of<ValueError>([&] { submissions.upload("s1", "world", file); }),
              "Redirect to an untrusted origin is forbidden");
    // Exactly three calls: after the refused part there is no further part, status query or
    // completion.
    EXPECT_EQ(service_.lines(),
              (std::vector<std::string>{"GET /api/v1/capabilities", "POST /api/v1/submissions/s1/uploads",
                                        "PUT /api/v1/uploads/up-1/parts/1"}));
    // The other host was never contacted, so the session never went there.
    EXPECT_EQ(other.request_count(), 0u);
}

}  // namespace
}  // namespace korva::services::test
