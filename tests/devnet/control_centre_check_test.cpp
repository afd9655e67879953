// The control-centre check after sign-in, against the stand-in's control plane: a reviewer gets
// access and the centre's first data, anyone else is turned away before anything more is asked,
// and a missing session fails with the text the page shows.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "control_plane_fixture.h"
#include "core/json.h"
#include "play/control_centre_check.h"
#include "services/account_client.h"
#include "services/control_plane_client.h"
#include "services/remote_submissions.h"
#include "support/error_text.h"

namespace korva::play {
namespace {

using core::Json;

class ControlCentreCheck : public test::ControlPlaneFixture {
protected:
    ControlCentreCheck() : ControlPlaneFixture(test::CONTROL_CENTRE_SUITE_OCTET) {}

    // Runs the check, keeping what it reported.
    void check(const services::ControlPlaneClient& client) {
        check_control_centre(client, {[this](bool granted) { access_.push_back(granted); },
                                      [this](const Json& overview, const Json& inbox) {
                                          ready_.push_back(Json{{"overview", overview}, {"inbox", inbox}});
                                      }});
    }

    std::vector<bool> access_;
    std::vector<Json> ready_;
};

TEST_F(ControlCentreCheck, AReviewerGetsAccessThenTheOverviewAndTheInbox) {
    const services::RemoteSubmissionRepository creator(signed_in(account_index(false)), dir_ / "uploads.json");
    const std::string id = creator.create(Json{{"projectId", "island"}, {"title", "Остров"}})["submission"]["id"];
    test::write_text(dir_ / "client.zip", "pack");
    creator.upload(id, "client", dir_ / "client.zip");
    creator.finalize(id);

    check(signed_in(admin_index()));

    EXPECT_EQ(access_, std::vector<bool>{true});
    ASSERT_EQ(ready_.size(), 1u);
    EXPECT_EQ(ready_[0]["overview"]["submissions"]["pending"], 1);
    const Json& inbox = ready_[0]["inbox"];
    ASSERT_TRUE(inbox.is_array()) << inbox.dump();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0]["id"], id);
}

TEST_F(ControlCentreCheck, AnyoneElseIsTurnedAwayWithNothingMoreAsked) {
    check(signed_in(account_index(false)));

    EXPECT_EQ(access_, std::vector<bool>{false});
    EXPECT_TRUE(ready_.empty());
}

TEST_F(ControlCentreCheck, WithoutASessionItFailsAskingToSignIn) {
    const services::ControlPlaneClient signed_out(services::api_base(), [] { return std::nullopt; });

    EXPECT_EQ(test::error_of<services::RemotePublishingError>([&] { check(signed_out); }), "Войдите в аккаунт KORVA");
    EXPECT_TRUE(access_.empty());
    EXPECT_TRUE(ready_.empty());
}

}  // namespace
}  // namespace korva::play
