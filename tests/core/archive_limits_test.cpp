#include "core/archive_limits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "core/limits.h"
#include "core_test_helpers.h"
#include "support/temp_dir.h"

namespace korva::core {
namespace {

namespace fs = std::filesystem;
using test_helpers::expect_error;

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

Zip open_zip(const fs::path& path, int flags = ZIP_RDONLY) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), flags, &error);
    if (!archive) ADD_FAILURE() << "libzip cannot open " << path << ": error " << error;
    return Zip(archive);
}

// Adds `count` empty stored entries and writes the archive.
void add_empty_entries(const fs::path& path, int first, int count, int flags) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), flags, &error);
    ASSERT_NE(archive, nullptr);
    for (int i = first; i < first + count; ++i) {
        zip_source_t* source = zip_source_buffer(archive, nullptr, 0, 0);
        const zip_int64_t index = zip_file_add(archive, ("f" + std::to_string(i)).c_str(), source, 0);
        ASSERT_GE(index, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

TEST(ValidateArchive, ReturnsTheDeclaredTotalOfARealArchive) {
    test::TempDir dir;
    test::write_text(dir / "pack/a.txt", "hello");
    test::write_text(dir / "pack/config/b.bin", std::string(1000, 'b'));
    fs::create_directories(dir / "pack/empty");
    const std::string command = "cd '" + (dir / "pack").string() + "' && zip -q -r ../pack.zip .";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(validate_archive(open_zip(dir / "pack.zip").get()), 1005);
}

TEST(ValidateArchive, CountsEntriesUpToTheCeiling) {
    test::TempDir dir;
    const fs::path path = dir / "many.zip";
    add_empty_entries(path, 0, static_cast<int>(MAX_ARCHIVE_ENTRIES), ZIP_CREATE | ZIP_EXCL);
    EXPECT_EQ(validate_archive(open_zip(path).get()), 0);
    add_empty_entries(path, static_cast<int>(MAX_ARCHIVE_ENTRIES), 1, 0);
    expect_error<ValueError>([&] { validate_archive(open_zip(path).get()); }, "Too many archive entries");
}

// An archive whose entries declare sizes that their (absent) data does not have: the central
// directory is all the check may look at, so the declarations are all it needs. Sizes of 4 GiB
// and more are declared through the ZIP64 extra field.
struct Declared {
    std::string name;
    std::uint64_t size;
};

class ZipWriter {
public:
    void u16(std::uint32_t value) { put(value, 2); }
    void u32(std::uint64_t value) { put(value, 4); }
    void u64(std::uint64_t value) { put(value, 8); }
    void text(const std::string& value) { out += value; }
    std::string out;

private:
    void put(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
};

std::string declared_zip(const std::vector<Declared>& entries) {
    constexpr std::uint64_t escape = 0xFFFFFFFF;
    ZipWriter file;
    std::vector<std::uint64_t> offsets;
    for (const Declared& entry : entries) {
        const bool zip64 = entry.size >= escape;
        offsets.push_back(file.out.size());
        file.u32(0x04034b50);
        file.u16(zip64 ? 45 : 20);
        file.u16(0);
        file.u16(8);  // deflate: a compressed size of 0 says nothing about the inflated size
        file.u16(0);
        file.u16(0x21);
        file.u32(0);
        file.u32(zip64 ? escape : 0);
        file.u32(zip64 ? escape : entry.size);
        file.u16(static_cast<std::uint32_t>(entry.name.size()));
        file.u16(zip64 ? 20 : 0);
        file.text(entry.name);
        if (zip64) {
            file.u16(1);
            file.u16(16);
            file.u64(entry.size);
            file.u64(0);
        }
    }
    const std::uint64_t directory_offset = file.out.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Declared& entry = entries[i];
        const bool zip64 = entry.size >= escape;
        file.u32(0x02014b50);
        file.u16(zip64 ? 45 : 20);
        file.u16(zip64 ? 45 : 20);
        file.u16(0);
        file.u16(8);
        file.u16(0);
        file.u16(0x21);
        file.u32(0);
        file.u32(0);
        file.u32(zip64 ? escape : entry.size);
        file.u16(static_cast<std::uint32_t>(entry.name.size()));
        file.u16(zip64 ? 12 : 0);
        file.u16(0);
        file.u16(0);
        file.u16(0);
        file.u32(0);
        file.u32(offsets[i]);
        file.text(entry.name);
        if (zip64) {
            file.u16(1);
            file.u16(8);
            file.u64(entry.size);
        }
    }
    const std::uint64_t directory_size = file.out.size() - directory_offset;
    file.u32(0x06054b50);
    file.u16(0);
    file.u16(0);
    file.u16(static_cast<std::uint32_t>(entries.size()));
    file.u16(static_cast<std::uint32_t>(entries.size()));
    file.u32(directory_size);
    file.u32(directory_offset);
    file.u16(0);
    return file.out;
}

std::vector<Declared> entries_of(std::size_t count, std::uint64_t size) {
    std::vector<Declared> entries;
    for (std::size_t i = 0; i < count; ++i) entries.push_back({"f" + std::to_string(i), size});
    return entries;
}

TEST(ValidateArchive, JudgesDeclaredSizesFromTheCentralDirectory) {
    const auto gib = static_cast<std::uint64_t>(MAX_FILE_BYTES);
    struct Case {
        const char* label;
        std::vector<Declared> entries;
        const char* error;  // nullptr: accepted
    };
    std::vector<Declared> crowded = entries_of(MAX_ARCHIVE_ENTRIES + 1, 0);
    crowded.front().size = 2 * gib;
    const Case cases[] = {
        {"four entries of 1 GiB", entries_of(4, gib), nullptr},
        {"a fifth entry of 1 GiB", entries_of(5, gib), "Archive exceeds extracted byte limit"},
        {"one entry one byte over", {{"big", gib + 1}}, "Archive file exceeds size limit"},
        {"ZIP64 entry of 5 GiB", {{"small", 10}, {"huge", 5 * gib}}, "Archive file exceeds size limit"},
        {"count checked before sizes", crowded, "Too many archive entries"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path path = dir / "declared.zip";
        test::write_text(path, declared_zip(c.entries));
        Zip archive = open_zip(path);
        ASSERT_TRUE(archive);
        if (c.error)
            expect_error<ValueError>([&] { validate_archive(archive.get()); }, c.error);
        else
            EXPECT_EQ(validate_archive(archive.get()), MAX_EXTRACTED_BYTES);
    }
}

}  // namespace
}  // namespace korva::core
