#pragma once
// The stand-in's demo accounts. Their passwords are made at first start and kept, readable by the
// owner only, in the stand-in's own folder; the stand-in prints them when it starts.

#include <filesystem>
#include <string>
#include <vector>

namespace korva::devnet {

struct DemoAccount {
    std::string nick;  // the game name, also accepted as the sign-in identifier
    std::string email;
    std::string password;
    bool is_admin = false;
    std::string skin_model = "default";
};

// Loads the accounts from `dir`/accounts.json, making and writing them when the file is missing.
// Throws std::runtime_error naming the file when it exists but cannot be used.
std::vector<DemoAccount> load_demo_accounts(const std::filesystem::path& dir);

// 2 * `bytes` lower-case hexadecimal digits from OpenSSL's cryptographic random source, for
// passwords, session tokens and tickets; core::random_hex is only fit for temporary file names.
std::string random_hex(std::size_t bytes);

}  // namespace korva::devnet
