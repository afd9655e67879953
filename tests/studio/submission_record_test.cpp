// Submission records as JSON: written with their keys in order and read back the same, while a
// record with a missing or malformed value is refused as a whole.

#include <gtest/gtest.h>

#include <string>

#include "studio/submission.h"
#include "support/error_text.h"

namespace korva::studio {
namespace {

using core::Json;

// Every field is set, including the server artifact and a two-entry history, so the round trip
// covers each key.
Submission sample() {
    Submission s;
    s.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    s.project_id = "inst-1";
    s.owner = "local-creator";
    s.revision = 3;
    s.project_version = "1.2.0";
    s.minecraft_version = "1.21.1";
    s.loader = "fabric";
    s.metadata = Json{{"title", "Мир"}};
    s.presentation = Json{{"icon", "presentation/icon.png"}};
    s.client_artifact = "artifacts/client.zip";
    s.server_artifact = "artifacts/server.zip";
    s.manifest_summary = Json{{"files", 2}};
    s.validation_result = Json::array({Json{{"level", "warning"}, {"message", "m"}}});
    s.changelog = "fixes";
    s.created_at = 1700000000;
    s.status = PublicationState::UNDER_REVIEW;
    s.review_history = {{"a", "package_prepared", 1700000000, ""}, {"b", "approve", 1700000100, "ok"}};
    return s;
}

TEST(SubmissionRecordTest, RecordKeepsKeyOrderAndReadsBack) {
    const Json record = submission_json(sample());
    std::vector<std::string> keys;
    // items() walks the keys in stored order, so this checks the order the writer inserted them,
    // not only which keys are present.
    for (const auto& item : record.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion",    "id",
                                              "projectId",        "owner",
                                              "revision",         "projectVersion",
                                              "minecraftVersion", "loader",
                                              "metadata",         "presentation",
                                              "clientArtifact",   "serverArtifact",
                                              "manifestSummary",  "validationResult",
                                              "changelog",        "createdAt",
                                              "status",           "reviewHistory",
                                              "official",         "signed"}));
    // The state is written as its name, not its number.
    EXPECT_EQ(record["status"], "UNDER_REVIEW");
    // Each history entry is written as an object with actor, action, timestamp and comment.
    EXPECT_EQ(record["reviewHistory"][1], Json::parse(R"({"actor":"b","action":"approve","timestamp":1700000100,
        "comment":"ok"})"));
    // The writer always adds official and signed as false, after all other keys.
    EXPECT_EQ(record["official"], false);
    EXPECT_EQ(record["signed"], false);
    EXPECT_EQ(read_submission(record), sample());
}

TEST(SubmissionRecordTest, StatesRoundTripByName) {
    // Covers every state from 0 to WITHDRAWN. This relies on the enumerators being contiguous,
    // with WITHDRAWN last.
    for (int i = 0; i <= static_cast<int>(PublicationState::WITHDRAWN); ++i) {
        const auto state = static_cast<PublicationState>(i);
        EXPECT_EQ(state_named(state_text(state)), state);
    }
    EXPECT_EQ(state_text(PublicationState::RELEASE_CANDIDATE), "RELEASE_CANDIDATE");
    // Names are matched exactly, so a lower-case or unknown name gives nullopt.
    EXPECT_EQ(state_named("approved"), std::nullopt);
}

TEST(SubmissionRecordTest, OptionalKeysTakeDefaultsAndScalarsConvert) {
    Json record = submission_json(sample());
    // These keys may be absent. A record missing official still reads here, unlike a creator
    // package.
    for (const char* key : {"serverArtifact", "manifestSummary", "validationResult", "changelog", "official"})
        record.erase(key);
    // A timestamp given as text converts to a number, and a missing comment defaults to empty.
    record["reviewHistory"] = Json::array({Json{{"actor", "a"}, {"action", "x"}, {"timestamp", "12"}}});
    // Scalars convert in both directions: "4" becomes revision 4 and the number 7 becomes owner
    // "7".
    record["revision"] = "4";
    record["owner"] = 7;
    const Submission read = read_submission(record);
    EXPECT_EQ(read.server_artifact, "");
    EXPECT_EQ(read.manifest_summary, Json::object());
    EXPECT_EQ(read.validation_result, Json::array());
    EXPECT_EQ(read.review_history, (std::vector<ReviewRecord>{{"a", "x", 12, ""}}));
    EXPECT_EQ(read.revision, 4);
    EXPECT_EQ(read.owner, "7");
}

TEST(SubmissionRecordTest, BadRecordsAreRefused) {
    struct Case {
        const char* what;
        const char* key;
        Json value;  // null removes the key
        std::string message;
    };
    const Case cases[] = {
        {"no schema", "schemaVersion", nullptr, "Unsupported submission schema"},
        {"schema 2", "schemaVersion", 2, "Unsupported submission schema"},
        {"schema as text", "schemaVersion", "1", "Unsupported submission schema"},
        {"no id", "id", nullptr, "Unreadable submission record"},
        {"id object", "id", Json::object(), "Unreadable submission record"},
        {"revision word", "revision", "three", "Unreadable submission record"},
        {"metadata list", "metadata", Json::array(), "Unreadable submission record"},
        {"no presentation", "presentation", nullptr, "Unreadable submission record"},
        {"no createdAt", "createdAt", nullptr, "Unreadable submission record"},
        {"unknown status", "status", "LIVE", "Unreadable submission record"},
        {"summary list", "manifestSummary", Json::array(), "Unreadable submission record"},
        {"history object", "reviewHistory", Json::object(), "Unreadable submission record"},
        {"history without actor", "reviewHistory", Json::array({Json{{"action", "x"}, {"timestamp", 1}}}),
         "Unreadable submission record"},
        {"history entry text", "reviewHistory", Json::array({"x"}), "Unreadable submission record"},
    };
    for (const Case& c : cases) {
        Json record = submission_json(sample());
        // A null value means the key is removed rather than set.
        if (c.value.is_null())
            record.erase(c.key);
        else
            record[c.key] = c.value;
        EXPECT_EQ(test::value_error_of([&] { read_submission(record); }), c.message) << c.what;
    }
    // A record that is not an object fails the schema check, before any other field is read.
    EXPECT_EQ(test::value_error_of([] { read_submission(Json::array()); }), "Unsupported submission schema");
}

}  // namespace
}  // namespace korva::studio
