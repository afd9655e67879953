#pragma once
// Small helpers shared by the core tests: exact error checks and whole-tree snapshots.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace korva::core::test_helpers {

// Runs `body` and checks that it throws exactly an `E` (or a subclass) with `message`.
template <class E, class Body>
void expect_error(Body&& body, std::string_view message) {
    try {
        body();
        ADD_FAILURE() << "expected \"" << message << "\", nothing was thrown";
    } catch (const E& error) {
        EXPECT_EQ(error.what(), message);
    }
}

// Every entry below `root` (not following links) with what it holds: a file's content, "<dir>",
// "-> target" for a link, "<special>" for anything else. Two equal snapshots mean nothing below was written or deleted.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        if (it->is_symlink())
            entries[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            entries[relative] = "<dir>";
        else if (it->is_regular_file())
            entries[relative] = korva::test::read_text(it->path());
        else
            entries[relative] = "<special>";  // a FIFO would block a read
    }
    return entries;
}

}  // namespace korva::core::test_helpers
