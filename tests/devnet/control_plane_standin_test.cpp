// The stand-in's control plane, reached with the launcher's own clients and the demo accounts'
// sessions: a creator's submission with a part-wise upload, the administrator's review and
// staging publication, the overview and audit trail, and the world catalogue signed with the
// stand-in's key, trusted through the development network file.

#include <gtest/gtest.h>

#include "app/development_network.h"
#include "control_plane_fixture.h"
#include "core/errors.h"
#include "core/hasher.h"
#include "devnet/control_plane.h"
#include "devnet/devnet.h"
#include "devnet_fixture.h"
#include "services/control_plane_client.h"
#include "services/remote_review.h"
#include "services/remote_submissions.h"
#include "services/remote_tech.h"
#include "services/remote_world_catalogue.h"
#include "services/trusted_catalogue_keys.h"
#include "support/error_text.h"

namespace korva::devnet {
namespace {

namespace fs = std::filesystem;
using core::Json;

class ControlPlaneStandIn : public test::ControlPlaneFixture {
protected:
    ControlPlaneStandIn() : ControlPlaneFixture(test::CONTROL_PLANE_SUITE_OCTET) {}

    // The worlds of the stand-in's catalogue as the launcher accepts them: signed with the key
    // the development network file names, newer than anything seen before.
    std::vector<Json> catalogue_worlds() {
        test::write_text(dir_ / "packaged-keys.json", "{\"keys\": {}}");
        services::RemoteWorldCatalogueRepository remote(
            devnet_.catalogue_url(),
            services::trusted_catalogue_keys(dir_ / "packaged-keys.json",
                                             app::read_development_catalogue_key(devnet_.network_file())),
            dir_ / "catalogue-state.json", dir_ / "catalogue-cache.json");
        return remote.list_worlds();
    }
};

TEST_F(ControlPlaneStandIn, ASubmissionGoesFromUploadThroughReviewToTheStagingCatalogue) {
    const services::RemoteSubmissionRepository creator(signed_in(0), dir_ / "uploads.json");
    const services::ControlPlaneClient admin = signed_in(admin_index());

    const Json granted = creator.capabilities()["capabilities"];
    EXPECT_EQ(std::count(granted.begin(), granted.end(), "review:read"), 0);
    EXPECT_EQ(test::error_of<services::RemotePublishingError>(
                  [&] { services::RemoteReviewRepository(signed_in(0)).inbox(); }),
              "Недостаточно прав для этой операции");

    const Json created = creator.create(Json{{"projectId", "island"}, {"title", "Остров"}, {"category", "SURVIVAL"}});
    const std::string id = created["submission"]["id"];
    // Three and a half parts of the stand-in's part size.
    std::string pack(STANDIN_PART_SIZE * 3 + STANDIN_PART_SIZE / 2, '\0');
    for (std::size_t i = 0; i < pack.size(); ++i) pack[i] = static_cast<char>(i * 7919 % 251);
    test::write_text(dir_ / "client.zip", pack);
    std::vector<std::int64_t> progress;
    const Json uploaded = creator.upload(id, "client", dir_ / "client.zip",
                                         [&](std::int64_t done, std::int64_t) { progress.push_back(done); });
    EXPECT_EQ(uploaded["artifact"]["sha256"], core::sha256_hex(pack));
    EXPECT_EQ(progress.size(), 4u);
    EXPECT_EQ(creator.finalize(id)["submission"]["state"], "SUBMITTED");
    EXPECT_EQ(creator.list()[0]["id"], id);

    const services::RemoteReviewRepository review(admin);
    const Json inbox = review.inbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(Json::parse(inbox[0]["metadata_json"].get<std::string>())["title"], "Остров");
    EXPECT_EQ(test::error_of<services::RemotePublishingError>([&] { review.decide(id, "approve", 1); }),
              "Заявка изменилась: обновите список");
    EXPECT_EQ(review.decide(id, "approve", inbox[0]["version"], "General", "Хорошо")["submission"]["state"],
              "APPROVED");
    const std::int64_t before = devnet_.catalogue_sequence();
    const std::vector<Json> first = catalogue_worlds();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front()["id"], "main");
    EXPECT_EQ(review.publish_staging(id)["catalogue"]["sequence"], before + 1);
    const std::vector<Json> published = catalogue_worlds();
    ASSERT_EQ(published.size(), first.size() + 1);
    EXPECT_EQ(published.back()["title"], "Остров");

    const services::RemoteTechRepository tech(admin);
    const Json overview = tech.overview();
    EXPECT_EQ(overview["catalogue"]["sequence"], before + 1);
    EXPECT_EQ(overview["health"]["signing"], "ok");
    EXPECT_EQ(tech.audit("staging.publish", id).size(), 1u);
}

TEST_F(ControlPlaneStandIn, TheCatalogueKeyIsKeptAndEachPublicationSignsTheNextSequence) {
    const std::int64_t first = devnet_.catalogue_sequence();
    EXPECT_EQ(catalogue_worlds().size(), 5u);
    devnet_.publish_release();
    EXPECT_EQ(devnet_.catalogue_sequence(), first + 1);
    EXPECT_EQ(catalogue_worlds().size(), 5u) << "a newer sequence is accepted";
    const std::optional<app::DevelopmentCatalogueKey> key = app::read_development_catalogue_key(devnet_.network_file());
    ASSERT_TRUE(key);
    EXPECT_EQ(fs::status(dir_ / "devnet" / "catalogue-key.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Restarted on the same folder, the stand-in signs with the key it kept.
    Devnet again(test::devnet_options(dir_ / "devnet", test::CONTROL_PLANE_SUITE_OCTET + 1));
    EXPECT_EQ(app::read_development_catalogue_key(again.network_file()), key);
}

}  // namespace
}  // namespace korva::devnet
