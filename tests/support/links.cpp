#include "support/links.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <system_error>

#include "support/temp_dir.h"

namespace korva::test {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// The C++ library of MinGW makes no links on Windows, so they are made here.
void create_windows_link(const fs::path& target, const fs::path& link, DWORD kind) {
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        throw fs::filesystem_error("cannot create a link", target, link,
                                   std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}
#endif

bool reads_back_as_link(const fs::path& path) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    return fs::is_symlink(path);
#endif
}

}  // namespace

void create_link(const fs::path& target, const fs::path& link) {
#ifdef _WIN32
    create_windows_link(target, link, 0);
#else
    fs::create_symlink(target, link);
#endif
}

void create_directory_link(const fs::path& target, const fs::path& link) {
#ifdef _WIN32
    create_windows_link(target, link, SYMBOLIC_LINK_FLAG_DIRECTORY);
#else
    fs::create_directory_symlink(target, link);
#endif
}

bool links_available() {
    static const bool available = [] {
        TempDir dir;
        fs::create_directory(dir / "target");
        try {
            create_directory_link(dir / "target", dir / "link");
        } catch (const fs::filesystem_error&) {
            return false;
        }
        return reads_back_as_link(dir / "link");
    }();
    return available;
}

}  // namespace korva::test
