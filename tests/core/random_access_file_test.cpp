#include "core/random_access_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/errors.h"
#include "core_test_helpers.h"
#include "support/temp_dir.h"

namespace korva::core {
namespace {

namespace fs = std::filesystem;
using test_helpers::expect_error;

TEST(RandomAccessFile, ReadsAnyRangeInsideTheSizeItOpenedWith) {
    test::TempDir dir;
    test::write_text(dir / "pack.zip", "0123456789");
    RandomAccessFile file(dir / "pack.zip");
    ASSERT_EQ(file.size(), 10);
    EXPECT_EQ(file.read_at(0, 10), "0123456789");
    EXPECT_EQ(file.read_at(3, 4), "3456");
    EXPECT_EQ(file.read_at(9, 1), "9");
    EXPECT_EQ(file.read_at(10, 0), "");
    for (const auto& [offset, length] : {std::pair<std::int64_t, std::size_t>{-1, 1}, {9, 2}, {11, 0}, {0, 11}})
        expect_error<ValueError>([&, offset = offset, length = length] { file.read_at(offset, length); },
                                 "Read outside the file");

    // Shrunk by someone else while open: a range that was inside now ends early.
    fs::resize_file(dir / "pack.zip", 5);
    EXPECT_EQ(file.current_size(), 5);
    expect_error<IntegrityError>([&] { file.read_at(3, 4); }, "File changed while it was read");
}

TEST(RandomAccessFile, OnlyARegularFileOpens) {
    test::TempDir dir;
    fs::create_directory(dir / "folder");
    expect_error<ValueError>([&] { RandomAccessFile file(dir / "folder"); },
                             "Not a regular file: " + (dir / "folder").string());
    EXPECT_THROW(RandomAccessFile(dir / "missing"), FileSystemError);
}

}  // namespace
}  // namespace korva::core
