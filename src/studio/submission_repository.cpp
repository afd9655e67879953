/*
 * Keeps each submission as one JSON record file under the root folder, named by its id, and every
 * change rewrites the whole record. withdraw and review both load the current record with get,
 * append one review entry, change the status and hand it to save. save re-reads the stored file
 * and refuses any history that does not begin with the stored one, so these methods can only
 * extend it. list parses every record file and skips those it cannot read; next_revision numbers a
 * project's next revision from that list. approved_candidate builds a JSON object from an approved
 * record and writes nothing.
 */
#include "studio/submission_repository.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "core/atomic_files.h"
#include "core/errors.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "launch/game_files.h"
#include "studio/submission_text.h"

namespace korva::studio {

namespace fs = std::filesystem;
using core::Json;

namespace {

// Only the length and the character set are checked, not where the "-" characters sit, so 36
// hexadecimal digits with no dash also pass.
constexpr std::size_t SUBMISSION_ID_LENGTH = 36;
constexpr std::string_view RECORD_SUFFIX = ".json";
// A record holds no more than the metadata of a package (at most 2 MiB); the bound leaves room
// for records written by hand.
constexpr std::int64_t MAX_RECORD_BYTES = std::int64_t{8} * 1024 * 1024;
// Measured in characters by clean_text, not in bytes.
constexpr std::int64_t MAX_REVIEW_COMMENT = 4000;

// Maps each accepted decision word to the state a review moves the submission into. review
// searches this table for an exact match, so "Approve" in another case is unknown.
struct Decision {
    std::string_view name;
    PublicationState state;
};
constexpr std::array<Decision, 3> DECISIONS = {{
    {"approve", PublicationState::APPROVED},
    {"request_changes", PublicationState::CHANGES_REQUESTED},
    {"reject", PublicationState::REJECTED},
}};

// Only these characters pass, so an id can hold no "/" or "." before record_path joins it to the
// root.
void check_id(std::string_view id) {
    const bool valid = id.size() == SUBMISSION_ID_LENGTH && std::all_of(id.begin(), id.end(), [](char c) {
                           return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                       });
    if (!valid) throw ValueError("Invalid submission ID");
}

// The record in a file, or nothing when there is none.
std::optional<Submission> read_record(const fs::path& path) {
    const std::optional<std::string> text = launch::read_game_file(path, MAX_RECORD_BYTES);
    if (!text) return std::nullopt;
    // Parse and field errors from here propagate to the caller. list catches them; get and save do
    // not.
    return read_submission(core::parse_json(*text));
}

// True when `prefix` equals the first entries of `history`. Stored [A, B] with new [A, B, C]
// passes, while new [A, C] or [A] fails. An empty stored history matches anything.
bool starts_with(const std::vector<ReviewRecord>& history, const std::vector<ReviewRecord>& prefix) {
    return history.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), history.begin());
}

void require_reviewer(bool reviewer) {
    if (!reviewer) throw PermissionError("Reviewer capability required");
}

// Used as the sort comparator, so records come out in descending order of created_at, then
// revision. Records equal in both keys keep no guaranteed relative order.
bool newer(const Submission& a, const Submission& b) {
    return std::tie(a.created_at, a.revision) > std::tie(b.created_at, b.revision);
}

}  // namespace

// The root is made absolute once, so a later change of the working directory does not move the
// repository.
LocalSubmissionRepository::LocalSubmissionRepository(fs::path root) : root_(fs::absolute(root)) {}

fs::path LocalSubmissionRepository::record_path(std::string_view id) const {
    // An invalid id throws ValueError before any path is built or any file is touched.
    check_id(id);
    return core::checked_path(root_, std::string(id) + std::string(RECORD_SUFFIX));
}

Submission LocalSubmissionRepository::save(const Submission& submission) const {
    const fs::path path = record_path(submission.id);
    // With no stored record there is nothing to compare against, and any history is accepted.
    const std::optional<Submission> stored = read_record(path);
    if (stored && !starts_with(submission.review_history, stored->review_history))
        throw PermissionError("Review history is append-only");
    // Staged as "<id>.json<random>.tmp" beside the record, synced and renamed over it.
    core::atomic_json(path, submission_json(submission));
    // Returns the argument as given, not a fresh read of the written file.
    return submission;
}

Submission LocalSubmissionRepository::get(std::string_view id) const {
    std::optional<Submission> stored = read_record(record_path(id));
    // A record that exists but cannot be parsed throws from read_record instead of reaching this
    // NotFoundError.
    if (!stored) throw NotFoundError("Unknown submission");
    return std::move(*stored);
}

std::vector<Submission> LocalSubmissionRepository::list(std::optional<PublicationState> status) const {
    std::vector<Submission> found;
    // A missing root, or one that is not a directory, gives an empty list rather than an error, so
    // listing before the first save works.
    if (core::entry_kind(root_) != core::EntryKind::directory) return found;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
        // Only the extension is compared, so staged "<id>.json<random>.tmp" files are passed over.
        if (entry.path().extension() != RECORD_SUFFIX) continue;
        try {
            std::optional<Submission> read = read_record(entry.path());
            // The status filter is applied after parsing, so every record file is still read.
            if (read && (!status || read->status == *status)) found.push_back(std::move(*read));
        } catch (const std::exception&) {
            // A damaged or foreign file is not a submission; the others are still listed.
        }
    }
    std::sort(found.begin(), found.end(), newer);
    return found;
}

// Scans every record on each call, and unreadable records do not count. If the project's stored
// revisions are 1 and 3, the result is 4; with none it is 1.
std::int64_t LocalSubmissionRepository::next_revision(std::string_view project_id) const {
    std::int64_t highest = 0;
    for (const Submission& submission : list())
        if (submission.project_id == project_id) highest = std::max(highest, submission.revision);
    return highest + 1;
}

Submission LocalSubmissionRepository::withdraw(std::string_view id, const std::string& actor) const {
    Submission submission = get(id);
    using enum PublicationState;
    // Every other state passes, including a submission that is already withdrawn, which then gets
    // another "withdrawn" entry.
    if (submission.status == PUBLISHED || submission.status == ARCHIVED || submission.status == SUSPENDED)
        throw ValueError("Published submission cannot be withdrawn locally");
    // Appended after the stored entries, so the prefix check in save accepts it.
    submission.review_history.push_back({actor, "withdrawn", unix_now(), ""});
    submission.status = WITHDRAWN;
    return save(submission);
}

Submission LocalSubmissionRepository::review(std::string_view id, std::string_view decision, const std::string& actor,
                                             const std::string& comment, bool reviewer) const {
    // The capability check comes before the id, the decision or the comment is examined.
    require_reviewer(reviewer);
    const auto chosen =
        std::find_if(DECISIONS.begin(), DECISIONS.end(), [&](const Decision& known) { return known.name == decision; });
    if (chosen == DECISIONS.end()) throw ValueError("Unknown review decision");
    // The comment is checked and trimmed before the record is loaded, so a bad comment never
    // reaches the file. It is not required, so an empty comment is allowed.
    std::string checked = clean_text(comment, "comment", MAX_REVIEW_COMMENT);
    Submission submission = get(id);
    // The decision word is recorded exactly as given, with the trimmed comment.
    submission.review_history.push_back({actor, std::string(decision), unix_now(), std::move(checked)});
    submission.status = chosen->state;
    return save(submission);
}

Json LocalSubmissionRepository::approved_candidate(std::string_view id, const std::string& actor, bool reviewer) const {
    require_reviewer(reviewer);
    const Submission submission = get(id);
    if (submission.status != PublicationState::APPROVED) throw ValueError("Submission is not approved");
    // The revision is copied from the record, and official and signed are always false. createdAt
    // is the time of this call, not of the submission.
    return Json{{"schemaVersion", SUBMISSION_SCHEMA_VERSION},
                {"submissionId", submission.id},
                {"revision", submission.revision},
                {"status", state_text(PublicationState::RELEASE_CANDIDATE)},
                {"official", false},
                {"signed", false},
                {"approvedBy", actor},
                {"createdAt", unix_now()}};
}

}  // namespace korva::studio
