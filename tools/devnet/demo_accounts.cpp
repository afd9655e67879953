/*
 * Supplies the demo accounts. The first load makes three accounts with random passwords and writes
 * them to accounts.json in the given folder. Later loads read that file back, so the passwords
 * stay the same from one start to the next. random_hex turns OpenSSL random bytes into lower-case
 * hex digits.
 */
#include "devnet/demo_accounts.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "core/atomic_files.h"
#include "core/json.h"
#include "support/temp_dir.h"

namespace korva::devnet {

namespace fs = std::filesystem;
using core::Json;

namespace {

// Each password is random_hex(6), which is six random bytes or twelve hex digits, and only the
// third account is an administrator.
std::vector<DemoAccount> fresh_accounts() {
    return {
        {"Steve_Dev", "steve@korva.example", random_hex(6), false, "default"},
        {"Alex_Dev", "alex@korva.example", random_hex(6), false, "slim"},
        {"Admin_Dev", "admin@korva.example", random_hex(6), true, "default"},
    };
}

}  // namespace

std::string random_hex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    // RAND_bytes reports success only as 1, and any other result throws.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes for the stand-in");
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : raw) {
        // The high nibble comes first, so a byte 0xa7 becomes 'a' then '7'.
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::vector<DemoAccount> load_demo_accounts(const fs::path& dir) {
    const fs::path file = dir / "accounts.json";
    if (fs::exists(file)) {
        try {
            std::vector<DemoAccount> accounts;
            const Json document = core::parse_json(test::read_text(file));
            for (const Json& item : document.at("accounts"))
                accounts.push_back(
                    {item.at("nick"), item.at("email"), item.at("password"), item.at("isAdmin"), item.at("skinModel")});
            // An empty list counts as unusable, so the catch below wraps it with the file's name
            // like any parse error.
            if (accounts.empty()) throw std::runtime_error("no accounts");
            return accounts;
        } catch (const std::exception& e) {
            throw std::runtime_error("cannot use " + file.string() + " (" + e.what() +
                                     "); remove it to make new demo accounts");
        }
    }
    std::vector<DemoAccount> accounts = fresh_accounts();
    Json list = Json::array();
    for (const DemoAccount& a : accounts)
        list.push_back({{"nick", a.nick},
                        {"email", a.email},
                        {"password", a.password},
                        {"isAdmin", a.is_admin},
                        {"skinModel", a.skin_model}});
    // Passwords: atomic_json makes the file readable by its owner only.
    core::atomic_json(file, Json{{"accounts", list}});
    return accounts;
}

}  // namespace korva::devnet
