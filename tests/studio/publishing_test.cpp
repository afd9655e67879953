// From a creator project to a submission package, and the package through a local review.

#include <gtest/gtest.h>

#include <functional>

#include "core/errors.h"
#include "studio/publishing_service.h"
#include "studio/studio_fixture.h"
#include "studio/submission_repository.h"
#include "support/error_text.h"

namespace korva::studio {
namespace {

using core::Json;
using instances::test_helpers::files_below;

// A world ready to be submitted: valid, with an icon, a banner and a description, and a creator
// and a reviewer each with a repository of their own.
class PublishingProject : public test_fixture::StudioProject {
public:
    // Members are built in declaration order, so both repositories exist before the services that
    // hold them. Creator and reviewer each get their own folder under the fixture's temporary
    // directory. The reviewer studio shares the fixture's store but carries reviewer capabilities
    // with authority.
    PublishingProject()
        : creator_repository_(dir_ / "creator-submissions"),
          reviewer_repository_(dir_ / "review-inbox"),
          reviewer_studio_(store_, Capabilities("reviewer", true)),
          creator_(studio_, creator_repository_, Capabilities("creator")),
          reviewer_(reviewer_studio_, reviewer_repository_, Capabilities("reviewer", true), "local-reviewer") {
        // api.jar declares no environment, so its side comes only from the hand classification
        // below. map.jar declares a client environment and is also classified client by hand.
        add_fabric_mod("api.jar", "fabric-api");
        add_fabric_mod("map.jar", "map", R"("environment": "client")");
        studio_.classify(id_, {"api.jar"}, "both");
        studio_.classify(id_, {"map.jar"}, "client");
        write("config/map.toml", "zoom = 2");
        // This makes the project a world at 1.0.0 with everything the submission checks ask for.
        // picture draws real PNGs under art/, outside the instance home, and stores their UTF-8
        // paths.
        save_project([&](Json& project) {
            project["kind"] = "world";
            project["version"] = "1.0.0";
            project["description"] = "Остров на двоих: ферма, шахта и маяк.";
            project["changelog"] = "Первый выпуск";
            project["presentation"]["icon"] = picture(dir_ / "art/icon.png", 256, 256);
            project["presentation"]["banner"] = picture(dir_ / "art/banner.png", 1920, 1080);
            project["metadata"] = Json{{"summary", "Остров"}, {"category", "Survival"}, {"tags", "ферма, pvp"}};
        });
        // Prepare writes its package into this folder, and later checks count or empty-check it,
        // so it must exist before the first call.
        std::filesystem::create_directories(out());
    }
    // With the default empty name this is the out folder itself, which is how files_below and
    // is_empty use it.
    std::filesystem::path out(const std::string& name = {}) { return dir_ / "out" / name; }

    LocalSubmissionRepository creator_repository_;
    LocalSubmissionRepository reviewer_repository_;
    StudioService reviewer_studio_;
    PublishingService creator_;
    PublishingService reviewer_;
};

TEST(Publishing, APreparedPackageGoesThroughReview) {
    PublishingProject p;
    // With true, this preparation yields a server artifact; the second call leaves the flag out
    // and gets an empty server_artifact.
    const Submission first = p.creator_.prepare(p.id_, p.out("island-1.0.0.korva-submission"), true);
    EXPECT_EQ(first.revision, 1);
    EXPECT_EQ(first.status, PublicationState::READY_FOR_SUBMISSION);
    EXPECT_EQ(first.owner, "local-creator");
    EXPECT_EQ(first.client_artifact, "artifacts/client.zip");
    EXPECT_EQ(first.server_artifact, "artifacts/server.zip");
    EXPECT_EQ(first.metadata["title"], "Остров");
    // The category is upper-cased. The tags text "ферма, pvp" is split on the comma, trimmed and
    // capitalised into two entries. The slug is the instance id cut to at most 64 characters.
    EXPECT_EQ(first.metadata["category"], "SURVIVAL");
    EXPECT_EQ(first.metadata["slug"], p.id_.substr(0, 64));
    EXPECT_EQ(first.metadata["tags"], (Json{"Ферма", "Pvp"}));
    // Three files are counted: config/map.toml and the two mods, the same three that diff.added
    // lists below.
    EXPECT_EQ(first.manifest_summary["files"], 3);
    EXPECT_EQ(first.manifest_summary["hashAlgorithm"], "SHA-256");
    EXPECT_EQ(first.manifest_summary["manifestVersion"], 1);
    // installedSize must equal the on-disk sizes of the inventory files under the instance home,
    // so the sum is rebuilt here from the manifest's own inventory.
    std::int64_t installed = 0;
    for (const auto& [path, hash] : first.manifest_summary["inventory"].items())
        installed += static_cast<std::int64_t>(std::filesystem::file_size(p.home_ / path));
    EXPECT_EQ(first.manifest_summary["installedSize"], installed);
    EXPECT_GT(first.manifest_summary["downloadSize"].get<std::int64_t>(), installed)
        << "a client and a server pack, each holding the shared mod and config";
    // The first preparation has nothing to compare against, so every file counts as added, in
    // sorted order.
    EXPECT_EQ(first.manifest_summary["diff"]["added"], (Json{"config/map.toml", "mods/api.jar", "mods/map.jar"}));
    ASSERT_EQ(first.review_history.size(), 1u);
    EXPECT_EQ(first.review_history[0].action, "package_prepared");
    // The record kept in the creator repository must equal the returned Submission field for
    // field.
    EXPECT_EQ(p.creator_repository_.get(first.id), first);
    EXPECT_EQ(files_below(p.out()).size(), 1u) << "the packs were built in a folder that is gone";

    // Only one config file changes before the second preparation, so its diff names just that file
    // as changed. The revision counts up to 2.
    p.write("config/map.toml", "zoom = 3");
    const Submission second = p.creator_.prepare(p.id_, p.out("island-1.0.1.korva-submission"));
    EXPECT_EQ(second.revision, 2);
    EXPECT_EQ(second.server_artifact, "");
    EXPECT_EQ(second.manifest_summary["diff"],
              (Json{{"added", Json::array()}, {"removed", Json::array()}, {"changed", Json{"config/map.toml"}}}));

    // The reviewer imports the first package, not the second. The submission keeps its id, moves
    // to UNDER_REVIEW and gains a second history entry under the actor name given to the reviewer
    // service.
    const ReviewImport imported = p.reviewer_.import_for_review(p.out("island-1.0.0.korva-submission"));
    EXPECT_TRUE(imported.warnings.empty());
    EXPECT_EQ(imported.submission.id, first.id);
    EXPECT_EQ(imported.submission.status, PublicationState::UNDER_REVIEW);
    ASSERT_EQ(imported.submission.review_history.size(), 2u);
    EXPECT_EQ(imported.submission.review_history[1].actor, "local-reviewer");
    EXPECT_EQ(imported.submission.review_history[1].action, "imported_for_review");
    // The creator gave absolute art paths, but the imported record names the pictures by their
    // place inside the package.
    EXPECT_EQ(imported.submission.presentation,
              (Json{{"banner", "presentation/banner.png"}, {"icon", "presentation/icon.png"}}));

    // approve sets APPROVED and stores the comment on the last history entry. The reviewer
    // repository then reports the submission as a release candidate.
    const Submission approved = p.reviewer_.decide(first.id, "approve", "Готово");
    EXPECT_EQ(approved.status, PublicationState::APPROVED);
    EXPECT_EQ(approved.review_history.back().comment, "Готово");
    EXPECT_EQ(p.reviewer_repository_.approved_candidate(first.id, "local-reviewer", true)["status"],
              "RELEASE_CANDIDATE");
    // The inbox already holds a longer history for this submission than the package carries.
    EXPECT_EQ(
        test::error_of<PermissionError>([&] { p.reviewer_.import_for_review(p.out("island-1.0.0.korva-submission")); }),
        "Review history is append-only");
}

// Each case puts one defect into a fresh project and expects prepare to fail with exactly this
// message. The out folder must stay empty and the creator repository must hold no record
// afterwards.
TEST(Publishing, RefusedPreparationsLeaveNoPackageAndNoRecord) {
    using P = PublishingProject;
    // project turns a JSON edit into an arrange step that saves it through the fixture. This lets
    // JSON-only cases and file-writing cases share one table.
    const auto project = [](std::function<void(Json&)> change) { return [change](P& p) { p.save_project(change); }; };
    // An array of pairs rather than a map, because two cases expect the same message.
    const std::pair<const char*, std::function<void(P&)>> cases[] = {
        {"Submission requires Icon and Card/Hero artwork", project([](Json& j) { j["presentation"]["banner"] = ""; })},
        {"Video presentation requires a poster",
         [](P& p) {
             // The clip is not a real video; the expected refusal is about the poster it lacks.
             test::write_text(p.dir_ / "art/clip.webm", "video");
             p.presentation("video", core::utf8_of(p.dir_ / "art/clip.webm"));
         }},
        {"Submission blocked by validation errors: Версия проекта должна иметь формат 1.2.3; Акцент должен "
         "иметь формат #RRGGBB",
         project([](Json& j) {
             // Both validation errors appear in one message, joined by "; " in this order:
             // version, then accent.
             j["version"] = "1.0";
             j["metadata"]["accent"] = "blue";
         })},
        {"Confirm validation warnings before preparing submission",
         [](P& p) { p.presentation("banner", P::picture(p.dir_ / "art/square.png", 500, 500)); }},
        {"Invalid submission field: description", project([](Json& j) { j["description"] = " "; })},
        {"Invalid category, channel or visibility", project([](Json& j) { j["metadata"]["category"] = "Fantasy"; })},
        {"website must use HTTPS", project([](Json& j) { j["metadata"]["website"] = "http://island.example"; })},
        // Accepted by every check of the project; refused by the check of the package made of it.
        {"Submission contains secrets or absolute paths",
         project([](Json& j) { j["description"] = "Спросите password у администратора"; })},
        {"Submission contains secrets or absolute paths", [](P& p) { p.write("config/api_key.txt", "x"); }},
    };
    for (const auto& [message, arrange] : cases) {
        SCOPED_TRACE(message);
        // A fresh project per case, since every arrange step changes it.
        P p;
        arrange(p);
        EXPECT_EQ(test::value_error_of([&] { p.creator_.prepare(p.id_, p.out("w.korva-submission")); }), message);
        EXPECT_TRUE(std::filesystem::is_empty(p.out()));
        EXPECT_TRUE(p.creator_repository_.list().empty());
    }
}

// A player may not prepare. The creator may prepare but may neither import for review nor decide,
// all with the same role message.
TEST(Publishing, EachStepNeedsItsRight) {
    PublishingProject p;
    const PublishingService player(p.studio_, p.creator_repository_, Capabilities("player"));
    EXPECT_EQ(test::error_of<PermissionError>([&] { player.prepare(p.id_, p.out("w.korva-submission")); }),
              "Операция недоступна для текущей роли");
    const Submission prepared = p.creator_.prepare(p.id_, p.out("w.korva-submission"));
    EXPECT_EQ(test::error_of<PermissionError>([&] { p.creator_.import_for_review(p.out("w.korva-submission")); }),
              "Операция недоступна для текущей роли");
    EXPECT_EQ(test::error_of<PermissionError>([&] { p.creator_.decide(prepared.id, "approve"); }),
              "Операция недоступна для текущей роли");
    // A second prepare to an existing package path fails with a filesystem error naming that path.
    EXPECT_NE(test::error_of<FileSystemError>([&] {
                  p.creator_.prepare(p.id_, p.out("w.korva-submission"));
              }).find(core::utf8_of(p.out("w.korva-submission"))),
              std::string::npos);
}

}  // namespace
}  // namespace korva::studio
