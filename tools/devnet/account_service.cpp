/*
 * Registers the launcher's account routes on the host's HTTP server when constructed, and keeps
 * sessions and game tickets in two maps guarded by one mutex. Login matches the identifier against
 * each account's nick or e-mail, ignoring ASCII case, then checks the password and maps a fresh
 * random token to the account's index. Every later route finds its account through account_of,
 * which reads a "Bearer " header. A game ticket maps to the nick and is removed by redeem_ticket
 * on its first use. Skins are not stored: each request draws one from a hash of the nick.
 */
#include "devnet/account_service.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "core/ascii.h"
#include "devnet/demo_accounts.h"
#include "devnet/json_answer.h"

namespace korva::devnet {

using core::Json;

namespace {

// Every failure answers a JSON object holding only an "error" message, with the given HTTP status.
void refuse(httplib::Response& res, int status, const std::string& message) {
    answer_json(res, Json{{"error", message}}, status);
}

// A 64×64 skin in the game's layout, in the account's own colours: enough for a face in the
// launcher's account badge.
std::string skin_png(const DemoAccount& account) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Both colours come from this one hash, so a nick always gets the same badge under a given
    // standard library. For example, a seed of 1000 gives a skin hue of 1000 % 40 + 15 = 15 and a
    // hair hue of 1000 / 40 % 360 = 25.
    const auto seed = static_cast<unsigned>(std::hash<std::string>{}(account.nick));
    QColor skin = QColor::fromHsv(static_cast<int>(seed % 40) + 15, 90, 220);
    QColor hair = QColor::fromHsv(static_cast<int>(seed / 40 % 360), 160, 120);
    QPainter painter(&image);
    painter.fillRect(8, 8, 8, 8, skin);  // face
    painter.fillRect(8, 8, 8, 2, hair);  // hair line
    painter.fillRect(9, 12, 2, 1, Qt::white);
    painter.fillRect(13, 12, 2, 1, Qt::white);
    painter.fillRect(10, 12, 1, 1, QColor(40, 60, 140));
    painter.fillRect(13, 12, 1, 1, QColor(40, 60, 140));
    painter.fillRect(20, 20, 8, 12, hair.darker(150));  // body
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The skin URL points at the skins route below, so the launcher can fetch the badge with the same
// bearer token it signed in with.
Json user_of(const DemoAccount& account) {
    return Json{{"minecraftNick", account.nick},
                {"email", account.email},
                {"isAdmin", account.is_admin},
                {"skinUrl", "/api/launcher/skins/" + account.nick + ".png"},
                {"skinModel", account.skin_model}};
}

// Any parse error, and any valid JSON that is not an object, such as an array or a string, yields
// nullopt; the caller answers 400 for both.
std::optional<Json> json_body(const httplib::Request& req) {
    try {
        Json body = Json::parse(req.body);
        if (body.is_object()) return body;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

AccountService::AccountService(test::TlsHost& host, std::vector<DemoAccount> accounts, std::vector<WorldAccess> access)
    : accounts_(std::move(accounts)), access_(std::move(access)) {
    httplib::Server& server = host.server();

    server.Post("/api/launcher/auth/login", [this](const httplib::Request& req, httplib::Response& res) {
        std::optional<Json> body = json_body(req);
        auto text = [&](const char* key) {
            auto it = body->find(key);
            return it != body->end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        // The null check comes first so that text() never dereferences an empty optional; a
        // missing or non-string field counts as empty.
        if (!body || text("identifier").empty() || text("password").empty() || text("deviceId").empty())
            return refuse(res, 400, "Укажите логин и пароль.");
        const std::string identifier = core::ascii_lower(text("identifier"));
        for (std::size_t i = 0; i < accounts_.size(); ++i) {
            const DemoAccount& account = accounts_[i];
            // The first account whose nick or e-mail matches decides the outcome: a wrong password
            // breaks out of the loop and never tries a later account.
            if (identifier != core::ascii_lower(account.nick) && identifier != core::ascii_lower(account.email))
                continue;
            if (text("password") != account.password) break;
            std::string token = random_hex(32);
            {
                std::lock_guard lock(mutex_);
                // The session stores the account's index rather than a pointer; account_of turns
                // it back into an element of accounts_.
                sessions_[token] = i;
            }
            return answer_json(res, Json{{"token", token}, {"user", user_of(account)}});
        }
        refuse(res, 401, "Неверный логин или пароль.");
    });

    server.Get("/api/launcher/profile", [this](const httplib::Request& req, httplib::Response& res) {
        const DemoAccount* account = account_of(req.get_header_value("Authorization"));
        if (!account) return refuse(res, 401, "Сессия истекла. Войдите снова.");
        answer_json(res, Json{{"user", user_of(*account)}});
    });

    server.Post("/api/launcher/auth/logout", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string authorization = req.get_header_value("Authorization");
        std::lock_guard lock(mutex_);
        // Logout answers an empty object whether or not the token was known; erasing a missing
        // token does nothing.
        if (authorization.rfind("Bearer ", 0) == 0) sessions_.erase(authorization.substr(7));
        answer_json(res, Json::object());
    });

    server.Get("/api/launcher/build-access", [this](const httplib::Request& req, httplib::Response& res) {
        // Without a valid session this still answers, with a null account, so closed worlds show
        // as not allowed.
        answer_json(res, Json{{"builds", build_access(account_of(req.get_header_value("Authorization")))}});
    });

    server.Post("/api/launcher/game-ticket", [this](const httplib::Request& req, httplib::Response& res) {
        const DemoAccount* account = account_of(req.get_header_value("Authorization"));
        if (!account) return refuse(res, 401, "Сессия истекла. Войдите снова.");
        std::string ticket = random_hex(32);
        {
            std::lock_guard lock(mutex_);
            // A ticket is keyed to the nick, not to the session, so it stays redeemable after
            // logout until redeem_ticket spends it.
            tickets_[ticket] = account->nick;
        }
        answer_json(res, Json{{"ticket", ticket}});
    });

    server.Get(R"(/api/launcher/skins/([A-Za-z0-9_]+)\.png)",
               [this](const httplib::Request& req, httplib::Response& res) {
                   const DemoAccount* account = account_of(req.get_header_value("Authorization"));
                   // Any signed-in account may fetch any account's skin; the nick comes from the
                   // path and must match one exactly, including case.
                   if (!account) return refuse(res, 401, "Сессия истекла. Войдите снова.");
                   for (const DemoAccount& owner : accounts_)
                       if (owner.nick == req.matches[1].str()) return res.set_content(skin_png(owner), "image/png");
                   refuse(res, 404, "Скин не найден.");
               });
}

const DemoAccount* AccountService::account_of(const std::string& authorization) const {
    // The scheme must be exactly "Bearer " at the start; the token is everything after those seven
    // characters.
    if (authorization.rfind("Bearer ", 0) != 0) return nullptr;
    std::lock_guard lock(mutex_);
    auto session = sessions_.find(authorization.substr(7));
    return session == sessions_.end() ? nullptr : &accounts_[session->second];
}

Json AccountService::build_access(const DemoAccount* account) const {
    Json builds = Json::object();
    for (const WorldAccess& world : access_) {
        // Administrators may enter a closed world; maintenance stops everyone.
        bool allowed = world.mode == "OPEN" || (world.mode == "CLOSED" && account && account->is_admin);
        builds[world.world_id] = Json{{"mode", world.mode}, {"allowed", allowed}, {"message", world.message}};
    }
    return builds;
}

std::optional<std::string> AccountService::redeem_ticket(const std::string& ticket) {
    std::lock_guard lock(mutex_);
    auto found = tickets_.find(ticket);
    if (found == tickets_.end()) return std::nullopt;
    std::string nick = found->second;
    // The ticket is erased under the same lock that found it, so two concurrent redemptions cannot
    // both get the nick.
    tickets_.erase(found);
    return nick;
}

}  // namespace korva::devnet
