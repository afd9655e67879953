/*
 * Carries a creator project into a reviewable submission package and records its local review.
 * prepare checks the right, the artwork and the validation report, then builds the metadata and
 * revision. It exports the packs into a scratch folder beside the destination and compares the
 * inventory with the project's earlier submission. It writes the package and inspects it as a
 * reviewer would, and stores the record only if that inspection passes. import_for_review inspects
 * a received package and stores it as under review, and decide passes a reviewer's verdict to the
 * repository.
 */
#include "studio/publishing_service.h"

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "instances/instance_record.h"
#include "studio/project.h"
#include "studio/submission_package.h"
#include "studio/submission_text.h"
#include "studio/unicode_text.h"

namespace korva::studio {

namespace fs = std::filesystem;
using core::Json;

namespace {

// A scratch folder for the packs of one package, beside the package so that they share its disk;
// removed with everything in it when the preparation ends, however it ends.
class BuildFolder {
public:
    // The 12-digit random hex suffix keeps preparations that share a parent folder from using the
    // same scratch folder.
    explicit BuildFolder(const fs::path& beside) : path_(beside / ("korva-submission-build-" + core::random_hex(12))) {
        fs::create_directory(path_);
    }
    ~BuildFolder() {
        // Errors are swallowed so the destructor never throws, including while a failed export is
        // unwinding.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Copying is deleted because two copies would both remove the same folder.
    BuildFolder(const BuildFolder&) = delete;
    BuildFolder& operator=(const BuildFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

Json submission_metadata(const Json& project, std::string_view project_id) {
    const Json metadata = project.value("metadata", Json::object());
    const std::string name = core::string_or(project, "name");
    const std::string description = core::string_or(project, "description");
    // An absent or empty metadata value falls back to a default derived from the project: the name
    // for shortName and slug, the description for summary, or a fixed value.
    const auto chosen = [&](const char* key, const std::string& fallback) {
        const std::string value = core::string_or(metadata, key);
        return value.empty() ? fallback : value;
    };
    Json draft{{"title", name},
               {"shortName", chosen("short_name", first_characters(name, 12))},
               {"summary", chosen("summary", first_characters(description, 280))},
               {"description", description},
               {"category", chosen("category", "OTHER")},
               {"tags", core::string_or(metadata, "tags")},
               {"language", chosen("language", "ru")},
               {"slug", chosen("slug", safe_slug(name, project_id))},
               {"channel", core::string_or(project, "channel", "dev")},
               {"visibility", chosen("visibility", "private")}};
    for (const char* link : {"website", "discord", "telegram", "support"})
        draft[link] = core::string_or(metadata, link);
    return validate_metadata(draft);
}

Json inventory_json(const Inventory& inventory) {
    Json json = Json::object();
    for (const auto& [path, hash] : inventory) json[path] = hash;
    return json;
}

// Paths added, removed and changed since the newest earlier submission of the project.
Json inventory_diff(const Inventory& current, const Json& previous) {
    Json added = Json::array(), removed = Json::array(), changed = Json::array();
    std::map<std::string, std::string> before;
    // When there is no earlier submission, previous is an empty object and every current path
    // counts as added. For example, previous {a:h1, b:h2} against current {a:h9, c:h3} gives added
    // c, removed b and changed a.
    if (previous.is_object())
        for (const auto& [path, hash] : previous.items()) before[path] = core::text_form(hash);
    for (const auto& [path, hash] : current) {
        const auto old = before.find(path);
        if (old == before.end())
            added.push_back(path);
        else if (old->second != hash)
            changed.push_back(path);
    }
    for (const auto& [path, hash] : before)
        if (!current.contains(path)) removed.push_back(path);
    return Json{{"added", added}, {"removed", removed}, {"changed", changed}};
}

std::int64_t file_size_or_zero(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // A file whose size cannot be read counts as zero, so the size totals never make preparation
    // fail.
    return error ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

PublishingService::PublishingService(const StudioService& studio, const LocalSubmissionRepository& repository,
                                     Capabilities capabilities, std::string actor)
    : studio_(studio), repository_(repository), capabilities_(std::move(capabilities)), actor_(std::move(actor)) {}

Submission PublishingService::prepare(std::string_view project_id, const fs::path& destination, bool include_server,
                                      bool warnings_confirmed) const {
    capabilities_.require("can_prepare_submission");
    const Json project = studio_.load(project_id);
    const instances::UserInstance instance = studio_.instances().load(project_id);
    const fs::path directory = studio_.instances().path_for(project_id);
    const std::vector<ValidationIssue> report = studio_.validation_report(project_id, false);

    const Json presentation = project.value("presentation", Json::object());
    // A key counts as present only when its string is non-empty. Icon and banner are both
    // required, and a video needs a poster.
    const auto has = [&](const char* key) { return !core::string_or(presentation, key).empty(); };
    if (!has("icon") || !has("banner")) throw ValueError("Submission requires Icon and Card/Hero artwork");
    if (has("video") && !has("poster")) throw ValueError("Video presentation requires a poster");
    std::string errors;
    bool warnings = false;
    for (const ValidationIssue& issue : report) {
        // Errors are joined in report order, so issues A then B read "A; B". A single WARNING is
        // enough to require warnings_confirmed.
        if (issue.level == "ERROR") errors += (errors.empty() ? "" : "; ") + issue.message;
        warnings = warnings || issue.level == "WARNING";
    }
    if (!errors.empty()) throw ValueError("Submission blocked by validation errors: " + errors);
    if (warnings && !warnings_confirmed) throw ValueError("Confirm validation warnings before preparing submission");

    Submission submission;
    submission.metadata = submission_metadata(project, project_id);
    submission.revision = repository_.next_revision(project_id);
    submission.id = instances::new_instance_id();

    // The destination is made absolute so that it has a real parent for the scratch folder. An
    // existing entry there fails with EEXIST rather than being overwritten.
    const fs::path target = fs::absolute(destination).lexically_normal();
    fs::create_directories(target.parent_path());
    if (core::entry_kind(target) != core::EntryKind::missing)
        throw FileSystemError::from_errno(EEXIST, core::utf8_of(target));
    // build is declared before the exports and lives until the function returns. Its packs are
    // therefore removed only after create_package has used them, whether the function returns or
    // throws.
    const BuildFolder build(target.parent_path());
    const fs::path client = studio_.export_pack(project_id, build.path() / "client.zip", false);
    std::optional<fs::path> server;
    // Without include_server, server stays empty, so no server artifact is recorded and no server
    // size is counted.
    if (include_server) server = studio_.export_pack(project_id, build.path() / "server.zip", true);

    const Inventory inventory = studio_.inventory(project_id);
    Json previous = Json::object();
    // The loop stops at the first submission of this project that list() yields. Its stored
    // inventory becomes the baseline for the diff.
    for (const Submission& earlier : repository_.list())
        if (earlier.project_id == project_id) {
            previous = earlier.manifest_summary.value("inventory", Json::object());
            break;
        }
    std::int64_t installed = 0;
    // The installed size sums the pack files in the instance folder, not the compressed packs;
    // downloadSize below adds the client and optional server zip sizes.
    for (const auto& [path, hash] : inventory) installed += file_size_or_zero(directory / core::path_from_utf8(path));

    submission.project_id = std::string(project_id);
    submission.owner = actor_;
    submission.project_version = core::string_or(project, "version");
    submission.minecraft_version = instance.minecraft_version;
    submission.loader = instance.loader;
    submission.client_artifact = std::string(CLIENT_ENTRY);
    if (server) submission.server_artifact = std::string(SERVER_ENTRY);
    submission.manifest_summary = Json{
        {"files", inventory.size()},
        {"downloadSize", file_size_or_zero(client) + (server ? file_size_or_zero(*server) : 0)},
        {"installedSize", installed},
        {"hashAlgorithm", "SHA-256"},
        {"manifestVersion", 1},
        {"inventory", inventory_json(inventory)},
        {"diff", inventory_diff(inventory, previous)},
    };
    for (const ValidationIssue& issue : report)
        submission.validation_result.push_back(Json{{"level", issue.level}, {"message", issue.message}});
    submission.changelog = core::string_or(project, "changelog");
    submission.created_at = unix_now();
    submission.status = PublicationState::READY_FOR_SUBMISSION;
    submission.review_history.push_back({actor_, "package_prepared", submission.created_at, ""});

    std::map<std::string, fs::path> files;
    // Empty presentation values are skipped. Each other value becomes a path, relative to the
    // instance folder unless it is absolute.
    for (const auto& [key, value] : presentation.items())
        if (const std::string text = value.get<std::string>(); !text.empty())
            files[key] = presentation_file(directory, text);
    create_package(target, submission, client, server, files);
    // A package that every reviewer would refuse is no success: it is checked as one would be,
    // and neither it nor its record outlives a failure.
    try {
        // The record is saved only after the inspection passes. If either the inspection or the
        // save throws, the package file is removed and the error rethrown.
        inspect_package(target);
        return repository_.save(submission);
    } catch (...) {
        std::error_code ignored;
        fs::remove(target, ignored);
        throw;
    }
}

ReviewImport PublishingService::import_for_review(const fs::path& package) const {
    capabilities_.require("can_review_submission");
    // inspect_package runs before anything is stored, so a package that fails inspection leaves no
    // record.
    PackageInspection inspection = inspect_package(package);
    Submission submission = std::move(inspection.submission);
    submission.review_history.push_back({actor_, "imported_for_review", unix_now(), ""});
    submission.status = PublicationState::UNDER_REVIEW;
    return {repository_.save(submission), std::move(inspection.warnings)};
}

Submission PublishingService::decide(std::string_view submission_id, std::string_view decision,
                                     const std::string& comment) const {
    capabilities_.require("can_review_submission");
    // The repository also receives the capability flag alongside the actor and comment.
    return repository_.review(submission_id, decision, actor_, comment, capabilities_.can_review_submission());
}

}  // namespace korva::studio
