/*
 * Holds the copy of a nested pack while it is hashed, then lists its entry names for warnings.
 * ArtifactCopy chooses memory or a temporary file once, at construction, from the declared size.
 * write appends to whichever store was chosen, and open turns the copy into a libzip archive.
 * artifact_warnings walks an opened archive's entries by index, refusing links and bad names and
 * collecting a warning for each executable-looking file.
 */
#include "studio/nested_artifact.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/limits.h"
#include "studio/submission_text.h"

namespace korva::studio {

namespace fs = std::filesystem;

namespace {

// Windows runs "Setup.EXE" and even a file named only ".exe" as programs.
bool is_executable(std::string_view name) {
    // When there is no '/', rfind returns npos and npos + 1 wraps to 0, so the whole name is used.
    // For "bin/Setup.EXE" the last part is "setup.exe".
    const std::string last = core::ascii_lower(name.substr(name.rfind('/') + 1));
    return std::any_of(EXECUTABLE_SUFFIXES.begin(), EXECUTABLE_SUFFIXES.end(),
                       [&](std::string_view suffix) { return last.ends_with(suffix); });
}

core::ZipArchive open_in_memory(const std::string& bytes, const std::string& name) {
    zip_error_t error;
    zip_error_init(&error);
    // With a freep of 0, libzip reads bytes_ in place without taking ownership, so the string must
    // stay unchanged while the archive is open.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_error_fini(&error);
    if (!source) core::archive_unreadable(name);
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        // After a failed open the source is still owned here and must be freed; after a successful
        // open the archive owns it.
        zip_source_free(source);
        core::archive_unreadable(name);
    }
    return core::ZipArchive(archive);
}

}  // namespace

ArtifactCopy::ArtifactCopy(std::int64_t size, std::int64_t memory_limit) {
    // A size equal to the limit stays in memory. For example, a size of 64 with a limit of 64
    // reserves 64 bytes and creates no file.
    if (size <= memory_limit) {
        bytes_.reserve(static_cast<std::size_t>(size));
        return;
    }
    const fs::path temp = fs::temp_directory_path();
    // Room is checked before the folder is pinned or any file is created, so a too-large artifact
    // fails without leaving a temporary file behind.
    core::ensure_space(temp, size);
    folder_.emplace(core::PinnedDirectory::resolved(temp));
    spill_.emplace(*folder_, "korva-artifact-", ".zip.tmp");
}

void ArtifactCopy::write(std::string_view bytes) {
    if (spill_)
        spill_->sink().write(bytes);
    else
        bytes_.append(bytes);
}

core::ZipArchive ArtifactCopy::open(const std::string& name) {
    if (!spill_) return open_in_memory(bytes_, name);
    // The temporary file is finished before libzip reopens it by path.
    spill_->finish(core::ContentSync::scratch);
    return core::open_zip(spill_->path(), name);
}

std::vector<std::string> artifact_warnings(zip_t* artifact) {
    const zip_int64_t count = zip_get_num_entries(artifact, 0);
    // A negative count is libzip's failure signal.
    if (count < 0) core::archive_unreadable();
    if (count > MAX_PACKAGE_ENTRIES) throw ValueError("Submission package exceeds limits");
    std::vector<std::string> warnings;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* stored = zip_get_name(artifact, index, 0);
        if (!stored) core::archive_unreadable();
        const std::string_view name = stored;
        if (core::is_link_member(artifact, index)) throw ValueError("Unsafe submission path");
        const bool folder = name.ends_with('/');
        // For "data/", the name checked is "data". Folders never get an executable warning, even
        // one named "tools.exe/".
        check_member_name(folder ? name.substr(0, name.size() - 1) : name);
        if (!folder && is_executable(name))
            warnings.push_back("Executable content requires security review: " + std::string(name));
    }
    return warnings;
}

}  // namespace korva::studio
