// The local submission repository on a real folder: records replaced whole, history that only
// grows, listing newest first past damaged files, and the withdraw and review transitions.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/errors.h"
#include "studio/submission_repository.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace korva::studio {
namespace {

namespace fs = std::filesystem;
using core::Json;
using enum PublicationState;

// Builds a lower-case UUID-shaped id with n zero-padded to 12 digits, so 5 gives
// 00000000-0000-4000-8000-000000000005. n must have at most 12 digits, or the size subtraction
// underflows.
std::string id_of(int n) {
    std::string tail = std::to_string(n);
    return "00000000-0000-4000-8000-" + std::string(12 - tail.size(), '0') + tail;
}

// A minimal record with one package_prepared entry at its creation time, so later saves can append
// to the history.
Submission submission(int n, std::string project = "p1", std::int64_t revision = 1, std::int64_t created = 100,
                      PublicationState status = READY_FOR_SUBMISSION) {
    Submission s;
    s.id = id_of(n);
    s.project_id = std::move(project);
    s.owner = "local-creator";
    s.revision = revision;
    s.metadata = Json{{"title", "Мир"}};
    s.client_artifact = "artifacts/client.zip";
    s.created_at = created;
    s.status = status;
    s.review_history = {{"local-creator", "package_prepared", created, ""}};
    return s;
}

class SubmissionRepositoryTest : public ::testing::Test {
protected:
    fs::path root() const { return dir_ / ".korva-submissions"; }
    // Sorted because directory iteration order is unspecified.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(root())) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    test::TempDir dir_;
    // The repository is given a path that does not exist yet. IdsAreChecked expects it still to be
    // absent after refused saves and lookups.
    LocalSubmissionRepository repository_{dir_ / ".korva-submissions"};
};

TEST_F(SubmissionRepositoryTest, SavedRecordIsTheFileFormatAndReadsBack) {
    // Comparisons use what save returns, not the value passed in.
    const Submission saved = repository_.save(submission(1));
    EXPECT_EQ(repository_.get(saved.id), saved);
    EXPECT_EQ(names(), std::vector<std::string>{id_of(1) + ".json"});
    // The file holds exactly to_file_text of the record, with the Cyrillic title written
    // unescaped.
    EXPECT_EQ(test::read_text(root() / (id_of(1) + ".json")), core::to_file_text(submission_json(saved)));
    EXPECT_NE(test::read_text(root() / (id_of(1) + ".json")).find("\"title\": \"Мир\""), std::string::npos);
}

TEST_F(SubmissionRepositoryTest, HistoryOnlyGrows) {
    Submission s = submission(1);
    repository_.save(s);
    // Appending an entry while changing status is accepted.
    s.review_history.push_back({"r", "approve", 200, ""});
    s.status = APPROVED;
    repository_.save(s);

    // rewritten alters an existing entry and shorter drops one. Both are refused, and the stored
    // record stays at the last accepted save.
    Submission rewritten = s;
    rewritten.review_history[1].comment = "changed";
    Submission shorter = s;
    shorter.review_history.pop_back();
    shorter.status = UNDER_REVIEW;
    for (const Submission& refused : {rewritten, shorter})
        EXPECT_EQ(test::error_of<PermissionError>([&] { repository_.save(refused); }), "Review history is append-only");
    EXPECT_EQ(repository_.get(s.id), s);
    EXPECT_EQ(names(), std::vector<std::string>{id_of(1) + ".json"});
}

TEST_F(SubmissionRepositoryTest, IdsAreChecked) {
    // A traversal string, upper-case hex, a short id and a non-hex "g" are each refused by both
    // save and get.
    for (const std::string id : {"../../../../../../etc/passwd0000000", "0F8FAD5B-D9CB-469F-A165-70867728950E", "short",
                                 "00000000-0000-4000-8000-00000000000g"}) {
        Submission s = submission(1);
        s.id = id;
        EXPECT_EQ(test::value_error_of([&] { repository_.save(s); }), "Invalid submission ID") << id;
        EXPECT_EQ(test::value_error_of([&] { repository_.get(id); }), "Invalid submission ID") << id;
    }
    // A well-formed id with no file gives NotFoundError, not an id error.
    EXPECT_EQ(test::error_of<NotFoundError>([&] { repository_.get(id_of(9)); }), "Unknown submission");
    EXPECT_FALSE(fs::exists(root()));
}

TEST_F(SubmissionRepositoryTest, ListIsNewestFirstSkipsDamagedFilesAndFilters) {
    // An empty repository lists nothing and starts projects at revision 1.
    EXPECT_TRUE(repository_.list().empty());
    EXPECT_EQ(repository_.next_revision("p1"), 1);
    // Ids 1 and 2 share createdAt 100, and the expected order puts 2 (revision 3) before 1. Id 3
    // (300) comes first and id 4 (50) comes last.
    repository_.save(submission(1, "p1", 1, 100));
    repository_.save(submission(2, "p1", 3, 100, APPROVED));
    repository_.save(submission(3, "p2", 7, 300));
    repository_.save(submission(4, "p1", 2, 50, APPROVED));
    // Unparsable JSON, an unsupported schema, a non-JSON file and a folder named .json are all
    // skipped without failing the listing.
    test::write_text(root() / "garbage.json", "{not json");
    test::write_text(root() / (id_of(5) + ".json"), R"({"schemaVersion": 2})");
    test::write_text(root() / "notes.txt", "x");
    fs::create_directory(root() / "folder.json");

    std::vector<std::string> order;
    for (const Submission& s : repository_.list()) order.push_back(s.id);
    EXPECT_EQ(order, (std::vector<std::string>{id_of(3), id_of(2), id_of(1), id_of(4)}));
    order.clear();
    for (const Submission& s : repository_.list(APPROVED)) order.push_back(s.id);
    EXPECT_EQ(order, (std::vector<std::string>{id_of(2), id_of(4)}));
    // p1 holds revisions 1, 3 and 2, so the next is 3 + 1 = 4. p3 has none, giving 1.
    EXPECT_EQ(repository_.next_revision("p1"), 4);
    EXPECT_EQ(repository_.next_revision("p3"), 1);
}

TEST_F(SubmissionRepositoryTest, WithdrawAppendsOneEntryUnlessPublished) {
    for (const PublicationState published : {PUBLISHED, ARCHIVED, SUSPENDED}) {
        // The same id is saved once per state, each save replacing the last. The refusal must
        // leave that record unchanged.
        const Submission s = repository_.save(submission(1, "p1", 1, 100, published));
        EXPECT_EQ(test::value_error_of([&] { repository_.withdraw(s.id, "me"); }),
                  "Published submission cannot be withdrawn locally");
        EXPECT_EQ(repository_.get(s.id), s);
    }
    const Submission s = repository_.save(submission(2, "p1", 1, 100, UNDER_REVIEW));
    const Submission withdrawn = repository_.withdraw(s.id, "me");
    EXPECT_EQ(withdrawn.status, WITHDRAWN);
    ASSERT_EQ(withdrawn.review_history.size(), 2u);
    EXPECT_EQ(withdrawn.review_history[1].actor, "me");
    EXPECT_EQ(withdrawn.review_history[1].action, "withdrawn");
    // The timestamp comes from the clock, so only a lower bound is checked.
    EXPECT_GT(withdrawn.review_history[1].timestamp, 1700000000);
    EXPECT_EQ(repository_.get(s.id), withdrawn);
}

TEST_F(SubmissionRepositoryTest, ReviewDecidesFromAnyStateForReviewersOnly) {
    const Submission s = repository_.save(submission(1, "p1", 1, 100, UNDER_REVIEW));
    // The submission is withdrawn first, to show that a reviewer can still decide from WITHDRAWN.
    repository_.withdraw(s.id, "creator");
    // Without the final true argument the caller lacks the reviewer capability, and the check
    // comes before the decision is read.
    EXPECT_EQ(test::error_of<PermissionError>([&] { repository_.review(s.id, "approve", "r"); }),
              "Reviewer capability required");
    EXPECT_EQ(test::value_error_of([&] { repository_.review(s.id, "accept", "r", "", true); }),
              "Unknown review decision");
    EXPECT_EQ(test::value_error_of([&] { repository_.review(s.id, "reject", "r", std::string(4001, 'x'), true); }),
              "Invalid submission field: comment");
    // None of the refusals changed the state.
    EXPECT_EQ(repository_.get(s.id).status, WITHDRAWN);

    const Submission approved = repository_.review(s.id, "approve", "r", "  fine  ", true);
    EXPECT_EQ(approved.status, APPROVED);
    ASSERT_EQ(approved.review_history.size(), 3u);
    EXPECT_EQ(approved.review_history[2].action, "approve");
    // The comment is stored trimmed.
    EXPECT_EQ(approved.review_history[2].comment, "fine");
    EXPECT_EQ(repository_.review(s.id, "request_changes", "r", "", true).status, CHANGES_REQUESTED);
    EXPECT_EQ(repository_.review(s.id, "reject", "r", "", true).status, REJECTED);
    // Five entries: package_prepared, withdrawn, approve, request_changes and reject.
    EXPECT_EQ(repository_.get(s.id).review_history.size(), 5u);
}

TEST_F(SubmissionRepositoryTest, ReleaseCandidateOnlyOfApprovedAndNotStored) {
    const Submission s = repository_.save(submission(1, "p1", 2, 100, UNDER_REVIEW));
    EXPECT_EQ(test::error_of<PermissionError>([&] { repository_.approved_candidate(s.id, "r"); }),
              "Reviewer capability required");
    EXPECT_EQ(test::value_error_of([&] { repository_.approved_candidate(s.id, "r", true); }),
              "Submission is not approved");
    const Submission approved = repository_.review(s.id, "approve", "r", "", true);

    Json candidate = repository_.approved_candidate(s.id, "boss", true);
    // createdAt is the time of the call, so it is checked and then removed before the exact
    // comparison.
    EXPECT_GT(candidate["createdAt"].get<std::int64_t>(), 1700000000);
    candidate.erase("createdAt");
    // Both sides are parsed and dumped, so the comparison covers key order as well as values.
    EXPECT_EQ(candidate.dump(), Json::parse(R"({"schemaVersion": 1, "submissionId": ")" + s.id +
                                            R"(", "revision": 2, "status": "RELEASE_CANDIDATE", "official": false,
                                            "signed": false, "approvedBy": "boss"})")
                                    .dump());
    // Issuing a candidate leaves the stored record exactly as approved.
    EXPECT_EQ(repository_.get(s.id), approved);
}

}  // namespace
}  // namespace korva::studio
