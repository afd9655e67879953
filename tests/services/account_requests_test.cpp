// How the account client turns the service's answers and failures into its error classes, and
// the build access and game ticket requests.

#include "account_fixture.h"
#include "core/limits.h"
#include "support/small_stack.h"

namespace korva::services::test {
namespace {

using core::Json;

// Checks how KorvaAccountClient turns failed answers into its error classes, and how it handles
// build-access and game-ticket requests, against the bench service host from AccountTest.
// failure_of runs a call and reduces it to a class tag and a message. Its catch clauses are tried
// in order, so the narrower classes are checked before AccountError, and a call that returns
// normally gives "none". Some cases pass the service's error text through unchanged, while others
// replace it with the client's generic wording.
template <typename Call>
std::pair<std::string, std::string> failure_of(Call call) {
    try {
        call();
    } catch (const SessionRejected& e) {
        return {"rejected", e.what()};
    } catch (const TransportError& e) {
        return {"transport", e.what()};
    } catch (const ProtocolError& e) {
        return {"protocol", e.what()};
    } catch (const AccountError& e) {
        return {"account", e.what()};
    }
    return {"none", ""};
}

TEST_F(AccountTest, FailedAnswersMapToTheirClassAndMessage) {
    struct Case {
        int status;
        std::string body;
        std::string content_type;
        std::pair<std::string, std::string> expected;
    };
    const std::string refused = "Сервер аккаунтов отклонил запрос.";
    const std::string bad_answer = "Сервис аккаунтов вернул некорректный ответ.";
    const Case cases[] = {
        // The service's own text is passed on verbatim; it is never markup to whoever shows it.
        {403, R"({"error": "<b>Доступ закрыт</b>"})", "application/json", {"account", "<b>Доступ закрыт</b>"}},
        {401, R"({"error": "Сессия истекла."})", "application/json", {"rejected", "Сессия истекла."}},
        {429, R"({"error": 5})", "application/json", {"transport", refused}},
        {502, "<html><body>Bad gateway</body></html>", "text/html", {"transport", refused}},
        {400, "<html>oops</html>", "text/html", {"account", refused}},
        {200, "[1, 2]", "application/json", {"protocol", "Сервис аккаунтов вернул неверную структуру ответа."}},
        {200, "<html>hi</html>", "text/html", {"protocol", bad_answer}},
        {200, "{\"builds\": {\"main\": {\"mode\": \"\xff\"}}}", "application/json", {"protocol", bad_answer}},
        {200, R"({"builds": []})", "application/json", {"protocol", "Некорректный список сборок."}},
        {200, R"({"builds": {"main": true}})", "application/json", {"protocol", "Некорректный список сборок."}},
        {200, std::string(core::MAX_RESPONSE_BYTES + 1, ' '), "application/json", {"protocol", bad_answer}},
        // Nested far beyond any answer of the service: refused as it is read, even on a small stack.
        {200,
         "{\"builds\": {\"main\": " + korva::test::deep_json(200'000) + "}}",
         "application/json",
         {"protocol", bad_answer}},
    };
    // The handler reads the case through this pointer, and the pointer is set before each call.
    const Case* current = nullptr;
    service_.server().Get("/api/launcher/build-access", [&](const httplib::Request&, httplib::Response& res) {
        res.status = current->status;
        res.set_content(current->body, current->content_type);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 60));
        current = &c;
        // Every case runs on a small stack, so the case with nesting 200,000 deep must be rejected
        // without recursing that deep.
        korva::test::run_on_small_stack([&] { EXPECT_EQ(failure_of([&] { client().build_access(); }), c.expected); });
    }
}

TEST_F(AccountTest, RedirectAwayFromTheServiceNeverCarriesTheSession) {
    auto& elsewhere = bench_.add_host("evil.test");
    elsewhere.server().Get("/.*", [](const httplib::Request&, httplib::Response& res) {
        answer_json(res, {{"user", user()}, {"builds", Json::object()}});
    });
    // The profile redirect uses the default status, while the build-access redirect uses 307.
    service_.redirect("/api/launcher/profile", "https://evil.test/api/launcher/profile");
    service_.redirect("/api/launcher/build-access", "https://evil.test/api/launcher/build-access", 307);
    store_.write(TOKEN);

    EXPECT_EQ(failure_of([&] { client().build_access(); }),
              (std::pair<std::string, std::string>{"protocol", "Сервис аккаунтов вернул некорректный ответ."}));
    EXPECT_EQ(client().restore(), std::nullopt);
    // A redirected restore is not treated as a rejection, so the stored token survives.
    EXPECT_EQ(store_.read(), TOKEN);
    for (const auto& logged : elsewhere.requests()) EXPECT_FALSE(logged.has_header("Authorization"));
    // The other host gets no request at all, so the header loop above can only pass.
    EXPECT_EQ(elsewhere.request_count(), 0u);
}

TEST_F(AccountTest, BuildAccessCarriesTheSessionOnlyWhenThereIsOneAndKeepsOnlyTheAccessFields) {
    std::vector<std::string> seen;
    Json answer = Json::parse(R"({"builds": {"main": {"mode": "OPEN", "allowed": true, "message": ""}}})");
    service_.server().Get("/api/launcher/build-access", [&](const httplib::Request& req, httplib::Response& res) {
        seen.push_back(req.has_header("Authorization") ? bearer(req) : "none");
        EXPECT_EQ(req.get_header_value("User-Agent"), "KORVA-Launcher/0.6");
        EXPECT_EQ(req.get_header_value("Accept"), "application/json");
        answer_json(res, answer);
    });
    // With no stored token the request has no Authorization header, which is recorded as "none".
    EXPECT_EQ(client().build_access(), Json::parse(R"({"main": {"mode": "OPEN", "allowed": true, "message": ""}})"));

    // Whatever else an entry holds, and fields of the wrong type, stay with the answer.
    answer = Json::parse(R"({"builds": {
        "main": {"mode": "CLOSED", "allowed": false, "message": "Закрыто.", "extra": [[[1]]]},
        "side": {"mode": 7, "allowed": "yes", "message": {"text": "x"}},
        "empty": {}}})");
    store_.write(TOKEN);
    // Only mode, allowed and message of the expected types are kept. Extra fields and fields of
    // the wrong type are dropped, and an entry left with nothing becomes an empty object.
    EXPECT_EQ(client().build_access(), Json::parse(R"({
        "main": {"mode": "CLOSED", "allowed": false, "message": "Закрыто."}, "side": {}, "empty": {}})"));
    EXPECT_EQ(seen, (std::vector<std::string>{"none", "Bearer " + TOKEN}));
}

TEST_F(AccountTest, GameTicketNeedsASessionAndAWellFormedTicket) {
    Json answer;
    service_.server().Post("/api/launcher/game-ticket", [&](const httplib::Request& req, httplib::Response& res) {
        EXPECT_EQ(bearer(req), "Bearer " + TOKEN);
        answer_json(res, answer);
    });
    // With no session the call fails before anything is sent, as the zero request count confirms.
    EXPECT_EQ(failure_of([&] { client().game_ticket(); }),
              (std::pair<std::string, std::string>{"account", "Войдите в зарегистрированный аккаунт KORVA."}));
    EXPECT_EQ(service_.request_count(), 0u);

    store_.write(TOKEN);
    // These are refused: upper-case hex, 65 characters, and a missing field. TICKET itself is 64
    // lower-case characters.
    for (const Json& bad : {Json{{"ticket", std::string(64, 'E')}}, Json{{"ticket", TICKET + "0"}}, Json::object()}) {
        answer = bad;
        EXPECT_EQ(failure_of([&] { client().game_ticket(); }),
                  (std::pair<std::string, std::string>{"account", "Сервер не выдал игровой пропуск."}));
    }
    answer = {{"ticket", TICKET}};
    EXPECT_EQ(client().game_ticket(), TICKET);
}

TEST(AccountBase, OnlyAPlainHttpsOriginIsAccepted) {
    // The host's case is kept as given and trailing slashes are trimmed.
    EXPECT_EQ(KorvaAccountClient("https://Accounts.test//").base_url(), "https://Accounts.test");
    EXPECT_EQ(KorvaAccountClient().base_url(), "https://api.korva.example");
    // Plain http, an explicit port, user info, a query and a fragment are each refused with
    // ValueError.
    for (const char* base : {"http://accounts.test", "https://accounts.test:8443", "https://u@accounts.test",
                             "https://accounts.test/?x=", "https://accounts.test#f"}) {
        SCOPED_TRACE(base);
        EXPECT_THROW(KorvaAccountClient{base}, ValueError);
    }
}

}  // namespace
}  // namespace korva::services::test
