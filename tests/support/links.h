#pragma once
// Symbolic links for the tests of the path policy. POSIX makes them anywhere; Windows only for a
// user who may (developer mode, or an administrator), and Wine accepts the call but makes
// nothing. A test that needs one skips, saying why, where this system makes none.

#include <filesystem>

namespace korva::test {

// A link at `link` to the file or directory `target`, which need not exist. Throws
// std::filesystem::filesystem_error when it cannot be made.
void create_link(const std::filesystem::path& target, const std::filesystem::path& link);
void create_directory_link(const std::filesystem::path& target, const std::filesystem::path& link);

// Whether this system makes links that read back as links: asked once per process.
bool links_available();

}  // namespace korva::test

#define KORVA_SKIP_WITHOUT_LINKS()         \
    if (!::korva::test::links_available()) \
    GTEST_SKIP() << "this system makes no symbolic links (Windows without the right to, or Wine)"
