#include "studio/package_members.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>

#include "core/case_folding.h"
#include "core/errors.h"
#include "core/hasher.h"
#include "core/limits.h"
#include "studio/submission_package.h"
#include "studio/submission_text.h"

namespace korva::studio {

namespace fs = std::filesystem;

namespace {

// A package of many gigabytes on a slow disk must not time out; a stalled read still does.
constexpr auto MEMBER_READ_BUDGET = std::chrono::hours(1);

[[noreturn]] void invalid_package() {
    throw ValueError("Invalid submission package");
}

[[noreturn]] void exceeds_limits() {
    throw ValueError("Submission package exceeds limits");
}

// A member as it inflates, refused as soon as it yields more than `limit` bytes: a header may
// declare a few bytes for an entry that inflates to gigabytes.
class BoundedMember final : public core::ByteSource {
public:
    BoundedMember(zip_t* archive, const PackageMember& member, std::int64_t cap)
        : source_(archive, member.index, member.name), limit_(std::min(member.size, cap)) {}

    std::size_t read_some(char* buffer, std::size_t size) override {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(limit_ - seen_ + 1, size));
        const std::size_t count = source_.read_some(buffer, wanted);
        seen_ += static_cast<std::int64_t>(count);
        if (seen_ > limit_) invalid_package();
        return count;
    }

private:
    core::ZipMemberSource source_;
    std::int64_t limit_;
    std::int64_t seen_ = 0;
};

class DiscardingSink final : public core::ByteSink {
public:
    void write(std::string_view) override {}
};

core::ZipArchive open_package(const fs::path& path) {
    std::error_code error;
    const bool file = fs::is_regular_file(path, error);
    const std::uintmax_t size = file ? fs::file_size(path, error) : 0;
    if (!file || error || size > static_cast<std::uintmax_t>(MAX_PACKAGE_BYTES)) invalid_package();
    core::ZipArchive archive = core::try_open_zip(path);
    if (!archive) invalid_package();
    return archive;
}

PackageMember member_at(zip_t* archive, zip_uint64_t index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
        invalid_package();
    if (stat.size > static_cast<zip_uint64_t>(MAX_PACKAGE_BYTES)) exceeds_limits();
    const std::string name = stat.name;
    return {index, name, static_cast<std::int64_t>(stat.size), !name.empty() && name.back() == '/'};
}

}  // namespace

const PackageMember* PackageListing::find(std::string_view name) const {
    for (const PackageMember& member : members)
        if (!member.directory && member.name == name) return &member;
    return nullptr;
}

PackageListing list_package(const fs::path& path) {
    PackageListing listing{open_package(path), {}};
    zip_t* archive = listing.archive.get();
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) invalid_package();
    if (count > MAX_PACKAGE_ENTRIES) exceeds_limits();
    std::int64_t total = 0;
    std::set<std::string> folded;
    for (zip_int64_t i = 0; i < count; ++i) {
        PackageMember member = member_at(archive, static_cast<zip_uint64_t>(i));
        total += member.size;
        if (total > MAX_PACKAGE_BYTES) exceeds_limits();
        if (core::is_link_member(archive, member.index)) throw ValueError("Unsafe submission path");
        if (!member.directory) check_member_name(member.name);
        // Two entries of one name would let the hash check and the artifact scan read different
        // bytes; two that differ only in case would overwrite each other when unpacked on Windows.
        if (!folded.insert(core::case_fold(member.name)).second)
            throw ValueError("Submission package has duplicate entries");
        listing.members.push_back(std::move(member));
    }
    return listing;
}

std::string read_member(zip_t* archive, const PackageMember& member, std::int64_t cap) {
    BoundedMember source(archive, member, cap);
    return core::read_limited(source, cap + 1);
}

std::string hash_member(zip_t* archive, const PackageMember& member, core::ByteSink* copy) {
    BoundedMember source(archive, member, MAX_PACKAGE_BYTES);
    DiscardingSink nowhere;
    core::Hasher digest;
    core::copy_limited(source, copy ? *copy : nowhere, MAX_PACKAGE_BYTES + 1, &digest, MEMBER_READ_BUDGET);
    return digest.hex_digest();
}

}  // namespace korva::studio
