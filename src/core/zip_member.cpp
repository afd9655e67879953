#include "core/zip_member.h"

#include "core/errors.h"
#include "core/path_text.h"

namespace korva::core {

void archive_unreadable(const std::string& context) {
    throw ValueError(context.empty() ? std::string("Archive cannot be read") : "Archive cannot be read: " + context);
}

ZipArchive try_open_zip(const std::filesystem::path& path) {
    int error = 0;
    return ZipArchive(zip_open(utf8_of(path).c_str(), ZIP_RDONLY, &error));
}

ZipArchive open_zip(const std::filesystem::path& path, const std::string& context) {
    ZipArchive archive = try_open_zip(path);
    if (!archive) archive_unreadable(context);
    return archive;
}

bool is_link_member(zip_t* archive, zip_uint64_t index) {
    constexpr zip_uint32_t UNIX_TYPE_MASK = 0170000;
    constexpr zip_uint32_t UNIX_LINK = 0120000;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) archive_unreadable();
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & UNIX_TYPE_MASK) == UNIX_LINK;
}

ZipMemberSource::ZipMemberSource(zip_t* archive, zip_uint64_t index, std::string context)
    : member_(zip_fopen_index(archive, index, 0)), context_(std::move(context)) {
    if (!member_) archive_unreadable(context_);
}

std::size_t ZipMemberSource::read_some(char* buffer, std::size_t size) {
    const zip_int64_t count = zip_fread(member_.get(), buffer, size);
    if (count < 0) archive_unreadable(context_);
    return static_cast<std::size_t>(count);
}

}  // namespace korva::core
