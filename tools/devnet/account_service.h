#pragma once
// The network's account service on the stand-in's service host: sign-in with the demo accounts,
// sessions as bearer tokens, the profile and its skin, per-world build access and one-time game
// tickets. Sessions live as long as the stand-in runs.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "devnet/demo_accounts.h"
#include "support/tls_bench.h"

namespace korva::devnet {

// One world's access as the service states it.
struct WorldAccess {
    std::string world_id;
    std::string mode;  // "OPEN", "CLOSED" or "MAINTENANCE"
    std::string message;
};

class AccountService {
public:
    AccountService(test::TlsHost& host, std::vector<DemoAccount> accounts, std::vector<WorldAccess> access);

    const std::vector<DemoAccount>& accounts() const { return accounts_; }
    // The game name a ticket was issued to, once: a ticket is spent by asking.
    std::optional<std::string> redeem_ticket(const std::string& ticket);
    // The account whose session an Authorization header carries, or null.
    const DemoAccount* account_of(const std::string& authorization) const;

private:
    core::Json build_access(const DemoAccount* account) const;

    std::vector<DemoAccount> accounts_;
    std::vector<WorldAccess> access_;
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t> sessions_;  // token -> account index
    std::map<std::string, std::string> tickets_;   // ticket -> game name
};

}  // namespace korva::devnet
