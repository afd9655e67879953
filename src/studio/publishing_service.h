#pragma once
// From a creator project to a world submission and back through a local review: preparing the
// self-checking package and its record, importing packages for review and recording decisions.
// It has no signing or publishing authority: everything it writes says it is neither official
// nor signed.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "studio/capabilities.h"
#include "studio/studio_service.h"
#include "studio/submission.h"
#include "studio/submission_repository.h"

namespace korva::studio {

struct ReviewImport {
    Submission submission;  // as stored
    std::vector<std::string> warnings;
};

class PublishingService {
public:
    PublishingService(const StudioService& studio, const LocalSubmissionRepository& repository,
                      Capabilities capabilities, std::string actor = "local-creator");

    const std::string& actor() const { return actor_; }

    // Packages the project at `destination` (with its server pack when `include_server`), checks
    // the package as a reviewer would and records the submission. Throws PermissionError without
    // the right, ValueError "Submission requires Icon and Card/Hero artwork", "Video presentation
    // requires a poster", "Submission blocked by validation errors: …", "Confirm validation
    // warnings before preparing submission", the metadata errors, the studio's export errors and
    // the package's own. A failure stores no record and leaves no package.
    Submission prepare(std::string_view project_id, const std::filesystem::path& destination,
                       bool include_server = false, bool warnings_confirmed = false) const;

    // Checks a package from anyone and stores its submission as under review.
    ReviewImport import_for_review(const std::filesystem::path& package) const;

    // Records the reviewer's "approve", "request_changes" or "reject".
    Submission decide(std::string_view submission_id, std::string_view decision, const std::string& comment = {}) const;

private:
    const StudioService& studio_;
    const LocalSubmissionRepository& repository_;
    Capabilities capabilities_;
    std::string actor_;
};

}  // namespace korva::studio
