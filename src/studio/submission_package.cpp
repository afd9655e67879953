// Creating a submission package: every input opened and hashed before anything is written, the
// archive built in an exclusive temporary file beside the destination and renamed to it only
// when complete, never over a file that appeared meanwhile.

#include "studio/submission_package.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/hasher.h"
#include "core/json.h"
#include "core/limits.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "instances/zip_writer.h"
#include "studio/submission_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace korva::studio {

namespace fs = std::filesystem;
using core::Json;
using instances::ArchiveFile;

namespace {

constexpr std::size_t HASH_BLOCK = 1024 * 1024;

// One file that goes into the package, open from the moment it was checked until it is written,
// so what is hashed is what is packed even if its path changes meanwhile.
struct PackageInput {
    std::string key;    // presentation key; empty for a pack
    std::string entry;  // its name in the package
    std::string shown;  // its path, for errors
    ArchiveFile file;
    std::string sha256;
};

void rewind(core::NativeFile file, const std::string& context) {
#ifdef _WIN32
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN))
        throw FileSystemError(static_cast<int>(GetLastError()), "Cannot read " + context);
#else
    if (::lseek(file, 0, SEEK_SET) != 0) throw FileSystemError::from_errno(errno, "Cannot read " + context);
#endif
}

// The SHA-256 of the file's first `size` bytes, left ready to be read again from its start.
std::string sha256_of(const ArchiveFile& file, const std::string& context) {
    core::FileSource source(file.handle.get(), context);
    core::Hasher digest;
    std::string block(HASH_BLOCK, '\0');
    for (std::int64_t left = file.size; left > 0;) {
        const std::size_t count =
            source.read_some(block.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, HASH_BLOCK)));
        if (count == 0) throw FileSystemError(EIO, "File changed while it was read: " + context);
        digest.update(std::string_view(block.data(), count));
        left -= static_cast<std::int64_t>(count);
    }
    rewind(file.handle.get(), context);
    return digest.hex_digest();
}

// Opens a regular file of at most MAX_PACKAGE_BYTES; anything else is `refusal`.
PackageInput open_input(const fs::path& path, std::string key, std::string entry, const char* refusal) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error || !fs::is_regular_file(absolute, error)) throw ValueError(refusal);
    std::string shown = core::utf8_of(absolute);
    ArchiveFile file;
    try {
        const core::PinnedDirectory folder = core::PinnedDirectory::resolved(absolute.parent_path());
        file = instances::archive_file(core::open_regular_file(folder, core::utf8_of(absolute.filename())), shown);
    } catch (const ValueError&) {
        throw ValueError(refusal);  // a link or a folder put in its place
    }
    if (file.size > MAX_PACKAGE_BYTES) throw ValueError(refusal);
    return {std::move(key), std::move(entry), std::move(shown), std::move(file), {}};
}

std::vector<PackageInput> open_packs(const fs::path& client_pack, const std::optional<fs::path>& server_pack) {
    std::vector<PackageInput> packs;
    packs.push_back(open_input(client_pack, {}, std::string(CLIENT_ENTRY), "Valid client artifact required"));
    if (server_pack)
        packs.push_back(open_input(*server_pack, {}, std::string(SERVER_ENTRY), "Invalid server artifact"));
    return packs;
}

// The extension of the file name in lower case, with its dot; none for a name that starts or
// ends with its only dot.
std::string lower_suffix(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return core::ascii_lower(name.substr(dot));
}

std::vector<PackageInput> open_presentation(const std::map<std::string, fs::path>& files) {
    constexpr const char* refusal = "Invalid presentation asset";
    std::vector<PackageInput> inputs;
    for (const auto& [key, path] : files) {
        if (std::find(PRESENTATION_KEYS.begin(), PRESENTATION_KEYS.end(), key) == PRESENTATION_KEYS.end())
            throw ValueError(refusal);
        std::string entry = std::string(PRESENTATION_FOLDER) + key + lower_suffix(core::utf8_of(path.filename()));
        try {
            check_member_name(entry);
        } catch (const ValueError&) {
            throw ValueError(refusal);
        }
        inputs.push_back(open_input(path, key, std::move(entry), refusal));
    }
    return inputs;
}

Json hashes_of(const std::vector<PackageInput>& inputs) {
    Json hashes = Json::object();
    for (const PackageInput& input : inputs) hashes[input.entry] = input.sha256;
    return hashes;
}

// The record as it travels: entry names in place of this machine's files, and the hash of every
// entry, so the package checks itself wherever it goes.
std::string portable_record(const Submission& submission, const std::vector<PackageInput>& packs,
                            const std::vector<PackageInput>& presentation) {
    Json record = submission_json(submission);
    record["clientArtifact"] = std::string(CLIENT_ENTRY);
    record["serverArtifact"] = packs.size() > 1 ? std::string(SERVER_ENTRY) : std::string();
    Json shown = Json::object();
    for (const PackageInput& input : presentation) shown[input.key] = input.entry;
    record["presentation"] = std::move(shown);
    record["artifactHashes"] = hashes_of(packs);
    record["presentationHashes"] = hashes_of(presentation);
    std::string text = core::to_file_text(record);
    if (static_cast<std::int64_t>(text.size()) > MAX_METADATA_BYTES || has_absolute_path(text))
        throw ValueError("Submission metadata contains an absolute path");
    return text;
}

}  // namespace

fs::path create_package(const fs::path& destination, const Submission& submission, const fs::path& client_pack,
                        const std::optional<fs::path>& server_pack,
                        const std::map<std::string, fs::path>& presentation) {
    std::vector<PackageInput> packs = open_packs(client_pack, server_pack);
    std::vector<PackageInput> pictures = open_presentation(presentation);
    for (auto* inputs : {&packs, &pictures})
        for (PackageInput& input : *inputs) input.sha256 = sha256_of(input.file, input.shown);
    const std::string record = portable_record(submission, packs, pictures);

    const fs::path target = fs::absolute(destination).lexically_normal();
    const std::string shown = core::utf8_of(target);
    const std::string name = core::utf8_of(target.filename());
    if (name.empty()) throw FileSystemError(EISDIR, "Cannot create " + shown + ": not a file name");
    const core::PinnedDirectory folder = core::PinnedDirectory::resolved(target.parent_path());
    if (folder.kind(name) != core::EntryKind::missing)
        throw FileSystemError::from_errno(EEXIST, "Cannot create " + shown);
    std::int64_t size = 0;
    for (const auto* inputs : {&packs, &pictures})
        for (const PackageInput& input : *inputs) size += input.file.size;
    core::ensure_space(target, size);

    core::StagedFile staged(folder, name + ".", ".part");
    {
        instances::ZipWriter writer(staged.handle(), shown);
        writer.add_bytes(METADATA_ENTRY, record);
        for (const auto* inputs : {&packs, &pictures})
            for (const PackageInput& input : *inputs) writer.add_file(input.entry, input.file);
        writer.finish();
    }
    staged.finish();
    // A file made at the destination since the check above is never replaced.
    staged.commit_new(name);
    return target;
}

}  // namespace korva::studio
