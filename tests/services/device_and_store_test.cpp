// The installation's device id file, and signing in when no credential store can be reached.

#include <fstream>
#include <iterator>

#include "account_fixture.h"
#include "core/environment.h"
#include "services/device_id.h"
#include "support/temp_dir.h"

namespace korva::services::test {
namespace {

// A stored id that is kept comes back trimmed of surrounding whitespace; any other content is
// replaced by a new 32-digit lower-case hex id, which is written back to the file.
TEST(DeviceId, AUsableIdIsKeptAndAnythingElseIsReplaced) {
    struct Case {
        std::string content;
        bool kept;
    };
    const Case cases[] = {
        {"0123456789", false},
        {"  " + std::string(40, 'k') + "\n", true},
        {std::string(129, 'k'), false},
        {"ключ-устройства-0123456789", false},
    };
    std::filesystem::path path = device_id_path();
    EXPECT_EQ(path, std::filesystem::path(*core::env("XDG_CONFIG_HOME")) / "korva-launcher" / "device-id");
    // With no file yet, a new id is made and stored; the next call reads that same id back.
    std::string fresh = device_id();  // no file yet
    EXPECT_EQ(fresh.size(), 32u);
    EXPECT_EQ(fresh.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(device_id(), fresh);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        korva::test::write_text(path, c.content);
        std::string id = device_id();
        if (c.kept) {
            EXPECT_EQ(id, std::string(40, 'k'));
        } else {
            EXPECT_EQ(id.size(), 32u);
            EXPECT_EQ(korva::test::read_text(path), id);
        }
    }
    // Only the device-id file is left in the directory, so no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(DeviceId, AnEmptyOrRelativeConfigHomeCountsAsUnset) {
    const std::string saved = *core::env("XDG_CONFIG_HOME");
    // Both an empty value and a relative path fall back to HOME/.config.
    for (const char* ignored : {"", "relative/config"}) {
        SCOPED_TRACE(ignored);
        core::set_env("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(device_id_path(),
                  std::filesystem::path(*core::env("HOME")) / ".config" / "korva-launcher" / "device-id");
    }
    // Restores the variable so later tests find the path they expect.
    core::set_env("XDG_CONFIG_HOME", saved);
}

// Reads each regular file under root as raw bytes and reports whether any of them holds needle.
bool tree_contains(const std::filesystem::path& root, const std::string& needle) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (bytes.find(needle) != std::string::npos) return true;
    }
    return false;
}

TEST_F(AccountTest, WithoutACredentialStoreTheSessionLastsForThisRunOnly) {
    // No session bus at all: the store fails at once, and no plain-file fallback may kick in.
    korva::test::TempDir runtime;
    // Without a bus address or a display, no session bus can be found, so the credential store
    // fails at once.
    core::unset_env("DBUS_SESSION_BUS_ADDRESS");
    core::unset_env("DISPLAY");
    core::set_env("XDG_RUNTIME_DIR", runtime.path().string());
    EXPECT_THROW(store_.read(), CredentialStoreError);

    serve_login({{"token", TOKEN}, {"user", user()}});
    service_.server().Post("/api/launcher/game-ticket", [](const httplib::Request& req, httplib::Response& res) {
        answer_json(res, {{"ticket", bearer(req) == "Bearer " + TOKEN ? TICKET : ""}});
    });
    KorvaAccountClient account = client();
    // The flag is true before login and after logout, and false while a session is held only in
    // memory.
    EXPECT_TRUE(account.session_remembered());
    EXPECT_EQ(account.login("steve", "pw").minecraft_nick, "Steve_01");
    EXPECT_FALSE(account.session_remembered());
    // The ticket request still carries the token, which lives only in memory for this run.
    EXPECT_EQ(account.game_ticket(), TICKET);

    auto home = std::filesystem::path(*core::env("HOME"));
    // Neither home nor the runtime directory may hold the token in any file.
    EXPECT_FALSE(tree_contains(home, TOKEN));
    EXPECT_FALSE(tree_contains(runtime.path(), TOKEN));

    account.logout();
    EXPECT_TRUE(account.session_remembered());
    // After logout there is no token in memory, and the failing store is tried again.
    EXPECT_THROW(account.game_ticket(), CredentialStoreError);
}

}  // namespace
}  // namespace korva::services::test
