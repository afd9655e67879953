#include "support/zip_archive.h"

#include <zip.h>

#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "support/temp_dir.h"

namespace korva::test {

namespace {

// 2024-01-01 00:00 UTC.
constexpr time_t MEMBER_TIME = 1'704'067'200;

}  // namespace

std::string zip_archive(const ZipMembers& members) {
    TempDir dir;
    const std::filesystem::path path = dir / "archive.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create a test archive");
    for (const auto& [name, content] : members) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        // A fixed time stamp: the same members make the same bytes, whenever the test runs.
        if (index < 0 || zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), MEMBER_TIME, 0) < 0) {
            if (index < 0) zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name + " to a test archive");
        }
    }
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write a test archive");
    return read_text(path);
}

std::string with_declared_size(std::string archive, const std::string& name, std::uint32_t size) {
    auto patch = [&](const std::string& signature, std::size_t size_offset, std::size_t name_offset) {
        for (std::size_t at = archive.find(signature); at != std::string::npos; at = archive.find(signature, at + 1)) {
            if (archive.compare(at + name_offset, name.size(), name) != 0) continue;
            for (int i = 0; i < 4; ++i) archive[at + size_offset + i] = static_cast<char>((size >> (8 * i)) & 0xff);
        }
    };
    patch("PK\x03\x04", 22, 30);
    patch("PK\x01\x02", 24, 46);
    return archive;
}

std::string with_link_member(const std::string& archive, const std::string& name) {
    TempDir dir;
    const std::filesystem::path path = dir / "archive.zip";
    write_text(path, archive);
    int error = 0;
    zip_t* opened = zip_open(path.c_str(), 0, &error);
    if (!opened) throw std::runtime_error("cannot open a test archive");
    constexpr zip_uint32_t LINK = 0120777;
    const zip_int64_t index = zip_name_locate(opened, name.c_str(), 0);
    if (index < 0 ||
        zip_file_set_external_attributes(opened, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, LINK << 16) !=
            0 ||
        zip_close(opened) != 0) {
        zip_discard(opened);
        throw std::runtime_error("cannot mark " + name + " as a link in a test archive");
    }
    return read_text(path);
}

}  // namespace korva::test
