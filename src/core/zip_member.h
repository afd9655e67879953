#pragma once
// Reading ZIP archives through libzip: an owning archive handle and one member as a ByteSource,
// so members are extracted with the bounded copy like any other stream.

#include <zip.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/byte_stream.h"

namespace korva::core {

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

// The ValueError of an archive or member that libzip cannot read: "Archive cannot be read",
// followed by ": <context>" when a context is given.
[[noreturn]] void archive_unreadable(const std::string& context = {});

// Opens the archive at `path` for reading, or a null handle when libzip cannot open it.
ZipArchive try_open_zip(const std::filesystem::path& path);

// Opens the archive at `path` for reading; one libzip cannot open is archive_unreadable(context).
ZipArchive open_zip(const std::filesystem::path& path, const std::string& context = {});

// True when member `index` is marked as a symbolic link (Unix file type in the high half of its
// external attributes); "Archive cannot be read" when libzip cannot tell.
bool is_link_member(zip_t* archive, zip_uint64_t index);

class ZipMemberSource final : public ByteSource {
public:
    // Opens the member at `index`; `context` names it in errors.
    ZipMemberSource(zip_t* archive, zip_uint64_t index, std::string context = {});
    std::size_t read_some(char* buffer, std::size_t size) override;

private:
    struct MemberCloser {
        void operator()(zip_file_t* member) const { zip_fclose(member); }
    };
    std::unique_ptr<zip_file_t, MemberCloser> member_;
    std::string context_;
};

}  // namespace korva::core
