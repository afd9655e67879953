// Inspecting a submission package from anyone: the listing, the record, the inventory of hashes
// and the packs' names are each checked before the next is trusted, and every entry is read at
// most once, by index, within its declared size.

#include <map>
#include <memory>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/utf8.h"
#include "studio/nested_artifact.h"
#include "studio/package_members.h"
#include "studio/submission_package.h"
#include "studio/submission_text.h"

namespace korva::studio {

namespace fs = std::filesystem;
using core::Json;

namespace {

constexpr std::string_view HASH_KEYS[] = {"artifactHashes", "presentationHashes"};

[[noreturn]] void invalid_inventory() {
    throw ValueError("Submission inventory is invalid");
}

// The text with every byte that is not part of valid UTF-8 left out.
std::string decodable_text(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::optional<core::Utf8Char> next = core::decode_utf8(bytes);
        const std::size_t length = next ? next->length : 1;
        if (next) text.append(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return text;
}

Json read_record(const PackageListing& package) {
    const PackageMember* metadata = package.find(METADATA_ENTRY);
    if (!metadata) throw ValueError("Missing submission metadata");
    if (metadata->size > MAX_METADATA_BYTES) throw ValueError("Submission metadata is too large");
    const std::string text = decodable_text(read_member(package.archive.get(), *metadata, MAX_METADATA_BYTES));
    if (has_secret_word(text) || has_absolute_path(text))
        throw ValueError("Submission contains secrets or absolute paths");
    std::optional<Json> record = core::try_parse_json(text);
    if (!record || !record->is_object()) throw ValueError("Invalid submission package");
    // Only the catalogue's own authority can make a world official or signed; a missing flag is
    // a claim left open, not a denial.
    for (std::string_view flag : {"official", "signed"}) {
        const Json* value = core::member(*record, flag);
        if (!value || *value != Json(false))
            throw PermissionError("Creator package cannot claim official or signed trust");
    }
    return std::move(*record);
}

struct HashedEntry {
    const PackageMember* member;
    std::string sha256;
};

std::vector<HashedEntry> inventory_of(const Json& record, const PackageListing& package) {
    std::vector<HashedEntry> inventory;
    for (std::string_view key : HASH_KEYS) {
        const Json* hashes = core::member(record, key);
        if (!hashes) continue;
        if (!hashes->is_object()) invalid_inventory();
        for (const auto& [name, sha256] : hashes->items()) {
            try {
                check_member_name(name);
            } catch (const ValueError&) {
                invalid_inventory();
            }
            const PackageMember* member = package.find(name);
            if (!member || !sha256.is_string() || !core::is_hex(sha256.get_ref<const std::string&>(), 64))
                invalid_inventory();
            inventory.push_back({member, sha256.get<std::string>()});
        }
    }
    return inventory;
}

bool is_artifact(const Submission& submission, const std::string& name) {
    return name == submission.client_artifact ||
           (!submission.server_artifact.empty() && name == submission.server_artifact);
}

using ArtifactCopies = std::map<std::string, std::unique_ptr<ArtifactCopy>>;

// Checks every hash of the inventory, reading each entry once; the artifacts among them are kept
// while they are read, for their names to be checked afterwards.
ArtifactCopies verify_inventory(const std::vector<HashedEntry>& inventory, const Submission& submission,
                                zip_t* archive) {
    ArtifactCopies copies;
    std::map<zip_uint64_t, std::string> digests;
    for (const HashedEntry& entry : inventory) {
        const PackageMember& member = *entry.member;
        auto known = digests.find(member.index);
        if (known == digests.end()) {
            std::unique_ptr<ArtifactCopy> copy;
            if (is_artifact(submission, member.name)) copy = std::make_unique<ArtifactCopy>(member.size);
            known = digests.emplace(member.index, hash_member(archive, member, copy.get())).first;
            if (copy) copies.emplace(member.name, std::move(copy));
        }
        if (known->second != entry.sha256) throw ValueError("Submission artifact hash mismatch");
    }
    return copies;
}

}  // namespace

PackageInspection inspect_package(const fs::path& path) {
    const PackageListing package = list_package(path);
    const Json record = read_record(package);
    PackageInspection inspection{read_submission(record), {}};
    const Submission& submission = inspection.submission;
    validate_metadata(submission.metadata);
    ArtifactCopies copies = verify_inventory(inventory_of(record, package), submission, package.archive.get());

    std::vector<std::string> artifacts{submission.client_artifact};
    if (!submission.server_artifact.empty() && submission.server_artifact != submission.client_artifact)
        artifacts.push_back(submission.server_artifact);
    for (const std::string& name : artifacts)
        if (!copies.contains(name)) throw ValueError("Artifact is not covered by submission inventory");
    for (const std::string& name : artifacts) {
        const core::ZipArchive artifact = copies.at(name)->open(name);
        for (std::string& warning : artifact_warnings(artifact.get()))
            inspection.warnings.push_back(std::move(warning));
    }
    return inspection;
}

}  // namespace korva::studio
