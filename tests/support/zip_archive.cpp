#include "support/zip_archive.h"

#include <zip.h>

#include <filesystem>
#include <stdexcept>

#include "support/temp_dir.h"

namespace korva::test {

std::string zip_archive(const ZipMembers& members) {
    TempDir dir;
    const std::filesystem::path path = dir / "archive.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create a test archive");
    for (const auto& [name, content] : members) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name + " to a test archive");
        }
    }
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write a test archive");
    return read_text(path);
}

}  // namespace korva::test
