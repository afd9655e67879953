// Sign-in, restore and sign-out against the account service on the TLS bench, with the session
// kept in the real credential store.

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "account_fixture.h"

namespace korva::services::test {
namespace {

using core::Json;

// Drives sign-in, restore and sign-out of KorvaAccountClient against the bench service. Clients
// built with a null store are seen writing the same credentials that AccountTest's store_ reads,
// so store_ shows what survives each step. RefusingStore stands for a store that cannot keep
// anything, so a session then lives only in the client. One test holds a sign-out response open
// while a new sign-in completes, to check that the late sign-out leaves the new session alone.
// Restore drops a stored token only on 401, and a malformed sign-in answer or a skin address off
// the service origin stores or fetches nothing.
TEST_F(AccountTest, SignInOnAWorkerIsRestoredByANewClientAndSignOutForgetsIt) {
    Json login_request;
    service_.server().Post("/api/launcher/auth/login", [&](const httplib::Request& req, httplib::Response& res) {
        login_request = Json::parse(req.body);
        answer_json(res, {{"token", TOKEN}, {"user", user(R"({"skinUrl": "/skins/steve.png", "skinModel": "slim",
                                                             "email": "steve@korva.example", "isAdmin": true})")}});
    });
    serve_profile(TOKEN, user(R"({"skinUrl": "/skins/steve.png"})"));
    serve_skin("/skins/steve.png");
    service_.server().Post("/api/launcher/auth/logout",
                           [](const httplib::Request&, httplib::Response& res) { answer_json(res, Json::object()); });

    // The window signs in on a worker thread; the store must work there without its own loop.
    KorvaProfile signed_in;
    std::thread worker([&] { signed_in = client().login("steve", "пароль"); });
    worker.join();
    // The skin was fetched with the new token from the service path, and its bytes are kept in the
    // profile.
    EXPECT_EQ(signed_in,
              (KorvaProfile{"Steve_01", "steve@korva.example", "/skins/steve.png", PNG_BYTES, "slim", true}));
    EXPECT_EQ(login_request["identifier"], "steve");
    EXPECT_EQ(login_request["password"], "пароль");
    // A device identifier of 32 characters is sent along with the identifier and the password.
    EXPECT_EQ(login_request["deviceId"].get<std::string>().size(), 32u);
    EXPECT_EQ(store_.read(), TOKEN);

    // A fresh client picks up the stored token and rebuilds the profile from the profile endpoint.
    auto restored = client().restore();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->minecraft_nick, "Steve_01");
    EXPECT_EQ(restored->skin_png, PNG_BYTES);
    // The profile answer has no skinModel, so restore falls back to "default" and not the "slim"
    // given at sign-in.
    EXPECT_EQ(restored->skin_model, "default");

    client().logout();
    EXPECT_EQ(store_.read(), std::nullopt);
    EXPECT_EQ(client().restore(), std::nullopt);
    auto log = service_.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().path, "/api/launcher/auth/logout");
    // The sign-out request carries the token that was just removed from the store.
    EXPECT_EQ(log.back().headers.find("Authorization")->second, "Bearer " + TOKEN);
    // Without a session nothing is sent at sign-out.
    client().logout();
    EXPECT_EQ(service_.requests().size(), log.size());
}

// A credential store that keeps nothing: every session lasts for this run only.
class RefusingStore : public SessionStore {
public:
    std::optional<std::string> read() override { return std::nullopt; }
    // Sign-in must survive this throw. The race test then expects session_remembered() to be false
    // while the new session still works.
    void write(const std::string&) override { throw CredentialStoreError("Хранилище недоступно"); }
    void remove() override {}
};

TEST_F(AccountTest, ASignOutStillRunningLeavesTheNextSessionAlone) {
    // Switching accounts: sign out, and sign in again while the sign-out request is still on its way.
    std::atomic<bool> logout_arrived{false};
    std::shared_future<void> released;
    service_.server().Post("/api/launcher/auth/logout", [&](const httplib::Request&, httplib::Response& res) {
        logout_arrived = true;
        // The response to the sign-out is held back until the test releases it, or for at most 20
        // seconds.
        released.wait_for(std::chrono::seconds(20));
        answer_json(res, Json::object());
    });
    Json login_answer;
    service_.server().Post("/api/launcher/auth/login",
                           [&](const httplib::Request&, httplib::Response& res) { answer_json(res, login_answer); });
    service_.server().Post("/api/launcher/game-ticket", [](const httplib::Request& req, httplib::Response& res) {
        if (bearer(req) != "Bearer " + OTHER_TOKEN) return answer_json(res, {{"error", "Сессия истекла."}}, 401);
        answer_json(res, {{"ticket", TICKET}});
    });

    for (const bool remembered : {true, false}) {
        SCOPED_TRACE(remembered ? "credential store" : "no credential store");
        logout_arrived = false;
        std::promise<void> release;
        released = release.get_future().share();
        std::shared_ptr<SessionStore> store;
        if (!remembered) store = std::make_shared<RefusingStore>();
        KorvaAccountClient account("https://accounts.test", 5.0, store, bench_.transport());
        login_answer = {{"token", TOKEN}, {"user", user()}};
        account.login("steve", "pw");

        std::thread sign_out([&] { account.logout(); });
        // Polls at most 4000 times, 5 ms apart, so it waits up to 20 seconds for the sign-out to
        // reach the host.
        for (int i = 0; i < 4000 && !logout_arrived; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(logout_arrived);
        login_answer = {{"token", OTHER_TOKEN}, {"user", user(R"({"minecraftNick": "Alex_02"})")}};
        // The second sign-in completes while the first session's sign-out is still waiting for its
        // answer.
        account.login("alex", "pw");
        release.set_value();
        sign_out.join();

        EXPECT_EQ(account.session_remembered(), remembered);
        // The ticket handler accepts only OTHER_TOKEN, so this passes only if the late sign-out
        // did not clear the new session.
        EXPECT_EQ(account.game_ticket(), TICKET);
        if (remembered) {
            // With a working store, the finished sign-out must not remove the token saved by the
            // newer sign-in.
            EXPECT_EQ(store_.read(), OTHER_TOKEN);
        }
    }
}

TEST_F(AccountTest, OnlyARejectedSessionIsForgottenOnRestore) {
    service_.server().Get("/api/launcher/profile", [](const httplib::Request& req, httplib::Response& res) {
        if (bearer(req) == "Bearer " + TOKEN) return answer_json(res, {{"error", "Сессия истекла."}}, 401);
        answer_json(res, {{"error", "Техработы."}}, 503);
    });
    core::TransportOptions transport = bench_.transport();
    transport.pins["down.test"] = "127.0.0.1";  // nothing of ours listens on 127.0.0.1:443 here
    struct Case {
        const char* label;
        std::string token;
        std::string base;
        bool kept;
    };
    // A server error and an unreachable host both keep the stored token. Only 401 removes it.
    const Case cases[] = {
        {"503 keeps the session", OTHER_TOKEN, "https://accounts.test", true},
        {"unreachable service keeps the session", OTHER_TOKEN, "https://down.test", true},
        {"401 forgets the session", TOKEN, "https://accounts.test", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        store_.write(c.token);
        KorvaAccountClient account(c.base, 5.0, nullptr, transport);
        // Restore yields no profile in every case. The cases differ only in what is left in the
        // store.
        EXPECT_EQ(account.restore(), std::nullopt);
        EXPECT_EQ(store_.read(), c.kept ? std::optional(c.token) : std::nullopt);
    }
}

TEST_F(AccountTest, MalformedSessionAnswersStoreNothingAndKeepTheEarlierSession) {
    struct Case {
        Json answer;
        std::string message;
    };
    const Case cases[] = {
        {{{"token", std::string(64, 'A')}, {"user", user()}}, "Сервер не вернул сессию лаунчера."},
        {{{"token", std::string(63, 'a')}, {"user", user()}}, "Сервер не вернул сессию лаунчера."},
        {{{"token", 12}, {"user", user()}}, "Сервер не вернул сессию лаунчера."},
        {{{"token", TOKEN}, {"user", "Steve"}}, "Некорректный профиль аккаунта."},
        {{{"token", TOKEN}, {"user", user(R"({"skinUrl": 5})")}}, "Некорректный адрес скина."},
        {{{"token", TOKEN}, {"user", user(R"({"minecraftNick": "Steve_01234567890"})")}},
         "У аккаунта KORVA некорректный Minecraft-ник."},
        {{{"token", TOKEN}, {"user", user(R"({"minecraftNick": "St-eve"})")}},
         "У аккаунта KORVA некорректный Minecraft-ник."},
        {{{"token", TOKEN}, {"user", user(R"({"minecraftNick": "Sv"})")}},
         "У аккаунта KORVA некорректный Minecraft-ник."},
        {{{"token", TOKEN}, {"user", user(R"({"isAdmin": 1})")}}, "Некорректные поля профиля."},
        {{{"token", TOKEN}, {"user", user(R"({"email": null})")}}, "Некорректные поля профиля."},
    };
    Json answer;
    service_.server().Post("/api/launcher/auth/login",
                           [&](const httplib::Request&, httplib::Response& res) { answer_json(res, answer); });
    // The earlier session is written first, and no refused sign-in may replace it.
    store_.write(OTHER_TOKEN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        answer = c.answer;
        try {
            client().login("steve", "pw");
            ADD_FAILURE() << "signed in";
        } catch (const AccountError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        EXPECT_EQ(store_.read(), OTHER_TOKEN);
    }
}

TEST_F(AccountTest, SkinComesOnlyFromTheServiceOrigin) {
    auto& elsewhere = bench_.add_host("evil.test");
    elsewhere.serve("/skin.png", PNG_BYTES, "image/png");
    serve_skin("/skins/steve.png");
    const std::string skin_urls[] = {
        "https://evil.test/skin.png", "//evil.test/skin.png", "/\\evil.test/skin.png",
        "/skins/steve.png#x",         "/skins/ste ve.png",    "@evil.test/skin.png",
    };
    Json answer;
    service_.server().Post("/api/launcher/auth/login",
                           [&](const httplib::Request&, httplib::Response& res) { answer_json(res, answer); });
    for (const std::string& skin_url : skin_urls) {
        SCOPED_TRACE(skin_url);
        answer = {{"token", TOKEN}, {"user", user(Json{{"skinUrl", skin_url}}.dump())}};
        // Sign-in still succeeds and keeps the address as given, but no skin is fetched.
        KorvaProfile profile = client().login("steve", "pw");
        EXPECT_EQ(profile.skin_url, skin_url);
        EXPECT_EQ(profile.skin_png, std::nullopt);
    }
    EXPECT_EQ(elsewhere.request_count(), 0u);
    // Refused paths are not sent anywhere, not even to the service itself.
    for (const auto& logged : service_.requests()) {
        EXPECT_EQ(logged.path.find("evil"), std::string::npos) << logged.path;
        // No request under /skins is made at all, even for the two addresses that otherwise name
        // the service's own skin path.
        EXPECT_NE(logged.path.rfind("/skins", 0), 0u) << logged.path;
    }
}

}  // namespace
}  // namespace korva::services::test
