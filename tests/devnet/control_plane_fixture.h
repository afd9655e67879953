#pragma once
// A test with the stand-in running and clients of its control plane signed in as its demo
// accounts, each with a session of its own.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devnet/devnet.h"
#include "devnet_fixture.h"
#include "services/account_client.h"
#include "services/control_plane_client.h"
#include "services/session_store.h"
#include "support/temp_dir.h"

namespace korva::test {

// A session kept in memory, so two accounts can be signed in side by side.
class HeldSession : public services::SessionStore {
public:
    std::optional<std::string> read() override { return token_; }
    void write(const std::string& token) override { token_ = token; }
    void remove() override { token_.reset(); }

private:
    std::optional<std::string> token_;
};

class ControlPlaneFixture : public ::testing::Test {
protected:
    explicit ControlPlaneFixture(int suite_octet)
        : devnet_(devnet_options(dir_ / "devnet", suite_octet)), transport_(devnet_) {}

    // A client of the control plane signed in as the demo account at `index`.
    services::ControlPlaneClient signed_in(std::size_t index) {
        auto account = std::make_shared<services::KorvaAccountClient>(std::nullopt, services::DEFAULT_ACCOUNT_TIMEOUT,
                                                                      std::make_shared<HeldSession>());
        const devnet::DemoAccount& demo = devnet_.accounts().at(index);
        account->login(demo.nick, demo.password);
        sessions_.push_back(account);
        return services::ControlPlaneClient(account->base_url(), [account] { return account->session_token(); });
    }
    // The first demo account that is (or is not) an administrator.
    std::size_t account_index(bool admin) const {
        for (std::size_t i = 0; i < devnet_.accounts().size(); ++i)
            if (devnet_.accounts()[i].is_admin == admin) return i;
        ADD_FAILURE() << "no demo account with is_admin " << admin;
        return 0;
    }
    std::size_t admin_index() const { return account_index(true); }

    int argc_ = 1;
    char name_[8] = "tests";
    char* argv_[1] = {name_};
    QCoreApplication app_{argc_, argv_};
    TempDir dir_;
    devnet::Devnet devnet_;
    DefaultTransportReset transport_;
    std::vector<std::shared_ptr<services::KorvaAccountClient>> sessions_;
};

}  // namespace korva::test
