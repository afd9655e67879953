// Exporting an instance as a portable ZIP: its record without what belongs to this machine, then
// the files of its shared folders.

#include "core/errors.h"
#include "core/json.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "instances/locations.h"
#include "instances/safe_files.h"
#include "instances/transfer_names.h"
#include "instances/transfer_service.h"
#include "instances/zip_writer.h"

namespace korva::instances {

namespace fs = std::filesystem;
using core::Json;

namespace {

// The record as another machine should receive it: no Java path, folder, pictures or Java
// arguments of this one.
std::string portable_record(UserInstance instance) {
    instance.java_path.clear();
    instance.install_path.clear();
    instance.icon.clear();
    instance.banner.clear();
    instance.jvm_args.clear();
    return core::to_file_text(record_json(instance));
}

// An archive written into a folder it reads would read its own growing temporary file.
void ensure_outside_exported(const fs::path& destination, const fs::path& directory) {
    const fs::path target = fs::weakly_canonical(destination);
    const fs::path instance = fs::weakly_canonical(directory);
    for (std::string_view folder : EXPORT_FOLDERS)
        if (within(target, instance / folder))
            throw ValueError("Нельзя сохранить архив внутри папок, которые он экспортирует");
}

}  // namespace

fs::path InstanceTransferService::export_zip(std::string_view id, const fs::path& destination) const {
    const UserInstance instance = instances_.load(id);
    const fs::path directory = instances_.path_for(id);
    const fs::path target = fs::absolute(destination).lexically_normal();
    const std::string name = core::utf8_of(target.filename());
    if (name.empty()) throw ValueError("Недопустимое имя файла");
    ensure_outside_exported(target, directory);

    const core::PinnedDirectory folder = core::PinnedDirectory::resolved(target.parent_path());
    core::StagedFile staged(folder, "export-", ".zip.part");
    {
        ZipWriter writer(staged.handle(), core::utf8_of(target));
        writer.add_bytes(RECORD_FILE, portable_record(instance));
        for (const SafeFile& file : safe_files(directory, EXPORT_FOLDERS))
            writer.add_file(file.relative, open_archive_file(directory, file.relative));
        writer.finish();
    }
    staged.finish();
    staged.commit(name, std::nullopt);
    instances_.audit(id, "zip_exported", Json{{"file", name}});
    return target;
}

}  // namespace korva::instances
