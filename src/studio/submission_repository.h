#pragma once
// The local repository of submissions: a folder of records named "<submission id>.json", one per
// submission, each replaced whole on every change. Review history only grows: a save that would
// rewrite or drop an earlier entry is refused. The repository takes no lock; review actions run
// on one thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "studio/submission.h"

namespace korva::studio {

class LocalSubmissionRepository {
public:
    explicit LocalSubmissionRepository(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // Stores the record, creating the folder. Throws ValueError "Invalid submission ID" for an
    // id that is not 36 lower-case hexadecimal digits and "-", PermissionError "Review history
    // is append-only" when a stored record's history is not the beginning of the new one, and
    // the errors of the file write. A refused save leaves the stored record as it was.
    Submission save(const Submission& submission) const;

    // The stored submission. Throws ValueError "Invalid submission ID", NotFoundError "Unknown
    // submission" and the errors of reading the record.
    Submission get(std::string_view id) const;

    // Every readable record (with `status` when given), newest first by creation time, then
    // revision. Records that cannot be read are skipped.
    std::vector<Submission> list(std::optional<PublicationState> status = std::nullopt) const;

    // One more than the highest stored revision of the project, or 1.
    std::int64_t next_revision(std::string_view project_id) const;

    // Throws ValueError "Published submission cannot be withdrawn locally" for a published,
    // archived or suspended submission.
    Submission withdraw(std::string_view id, const std::string& actor) const;

    // Records a reviewer's decision: "approve", "request_changes" or "reject". Throws
    // PermissionError "Reviewer capability required" without `reviewer`, ValueError "Unknown
    // review decision", and the field errors of a comment past 4000 characters.
    Submission review(std::string_view id, std::string_view decision, const std::string& actor,
                      const std::string& comment = {}, bool reviewer = false) const;

    // The release-candidate record of an approved submission; nothing is stored. Throws
    // PermissionError "Reviewer capability required" and ValueError "Submission is not approved".
    core::Json approved_candidate(std::string_view id, const std::string& actor, bool reviewer = false) const;

private:
    std::filesystem::path record_path(std::string_view id) const;

    std::filesystem::path root_;
};

}  // namespace korva::studio
