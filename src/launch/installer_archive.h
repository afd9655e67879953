#pragma once
// A loader installer (or any jar) opened as a ZIP archive: members read within a bound, extracted
// through the path policy with their SHA-1 taken on the way, and the main class a jar names.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/zip_member.h"

namespace korva::launch {

class InstallerArchive {
public:
    // Opens the archive and checks its central directory against the archive limits. Throws
    // ValueError "Archive cannot be read: <path>" and the errors of validate_archive.
    explicit InstallerArchive(const std::filesystem::path& path);

    bool contains(std::string_view member) const;

    // The whole member, at most `limit` bytes. Throws NotFoundError "Archive member is missing:
    // <member>" and ValueError past the limit.
    std::string read(std::string_view member, std::int64_t limit) const;

    // Writes the member to root/relative through a staged file and answers its SHA-1; with
    // `expected_sha1` a member of other content never takes the final name (ValueError "SHA-1
    // mismatch: <relative>"). Throws the errors of checked_path, NotFoundError for a missing member.
    std::string extract(std::string_view member, const std::filesystem::path& root, const std::string& relative,
                        const std::string& expected_sha1 = {}) const;

private:
    std::optional<zip_uint64_t> locate(std::string_view member) const;

    std::string name_;
    core::ZipArchive archive_;
};

// The Main-Class that the jar's META-INF/MANIFEST.MF names. Throws ValueError "Jar names no main
// class: <path>" when there is none.
std::string jar_main_class(const std::filesystem::path& jar);

}  // namespace korva::launch
