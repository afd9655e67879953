#pragma once
// The account service played by a TLS bench host, and the pieces every account test needs: a
// Qt application for the credential store and a client bound to the bench.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>

#include "core/json.h"
#include "services/account_client.h"
#include "support/tls_bench.h"

namespace korva::services::test {

inline const std::string TOKEN = std::string(32, 'a') + std::string(32, '7');
inline const std::string OTHER_TOKEN = std::string(64, 'c');
inline const std::string TICKET = std::string(64, 'e');
inline const std::string PNG_BYTES = std::string("\x89PNG\r\n\x1a\n", 8) + "skin";

inline core::Json user(std::string extra = "{}") {
    core::Json value = core::Json::parse(extra);
    if (!value.contains("minecraftNick")) value["minecraftNick"] = "Steve_01";
    return value;
}

inline void answer_json(httplib::Response& res, const core::Json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

inline std::string bearer(const httplib::Request& req) {
    return req.get_header_value("Authorization");
}

class AccountTest : public ::testing::Test {
protected:
    int argc_ = 1;
    char name_[8] = "tests";
    char* argv_[1] = {name_};
    QCoreApplication app_{argc_, argv_};
    korva::test::TlsBench bench_;
    korva::test::TlsHost& service_ = bench_.add_host("accounts.test");
    KeychainSessionStore store_;

    KorvaAccountClient client(std::string base = "https://accounts.test/") {
        return KorvaAccountClient(base, 5.0, nullptr, bench_.transport());
    }

    // The service's sign-in answer with the given token and user.
    void serve_login(core::Json answer) {
        service_.server().Post("/api/launcher/auth/login",
                               [answer](const httplib::Request&, httplib::Response& res) { answer_json(res, answer); });
    }

    // The profile of a session only the given token opens.
    void serve_profile(std::string token, core::Json profile_user) {
        service_.server().Get("/api/launcher/profile", [=](const httplib::Request& req, httplib::Response& res) {
            if (bearer(req) != "Bearer " + token) return answer_json(res, {{"error", "Сессия истекла."}}, 401);
            answer_json(res, {{"user", profile_user}});
        });
    }

    void serve_skin(std::string path) {
        service_.server().Get(path, [](const httplib::Request& req, httplib::Response& res) {
            if (bearer(req) != "Bearer " + TOKEN) return answer_json(res, {{"error", "no"}}, 401);
            res.set_content(PNG_BYTES, "image/png");
        });
    }
};

}  // namespace korva::services::test
