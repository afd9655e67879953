#pragma once
// Mod files on disk: the JARs of an instance's mod folders and the record of a file that came from
// no catalogue.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "instances/instance_record.h"

namespace korva::instances {

// The ".jar" files of `folder` under `instance_dir`, by lower-cased name; none when the folder is
// missing. The folder and each file are held to the path policy, so a link fails the call.
std::vector<std::filesystem::path> jar_files(const std::filesystem::path& instance_dir, std::string_view folder);

// The lower-case hex SHA-512 of a file, read in 1 MiB blocks.
std::string sha512_of_file(const std::filesystem::path& file);

// The record of a local JAR: project "local:<name>", version "local:<16 hex digits of its
// SHA-512>", named after the file without its extension.
InstalledMod local_mod(const std::filesystem::path& jar, bool enabled);
// The same record for a file named `filename` whose SHA-512 is already known.
InstalledMod local_mod_record(std::string_view filename, std::string_view sha512, bool enabled);

}  // namespace korva::instances
