#pragma once
// Packaged data: the resource root, asset lookup, release metadata and feature flags.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.h"

namespace korva::app {

// The directory that holds `assets`: the executable's own directory in a build tree, or
// `<prefix>/share/korva-launcher` for an installed tree (`<prefix>/bin/<executable>`).
std::filesystem::path resource_root();

// Makes resource_root() the one of the installation whose executable is `executable`, for the
// update helper: a copy of the launcher that runs from the updates directory, yet carries the
// packaged data (version, trusted keys) of the installation it updates. Only a call made before
// the first lookup counts.
void use_installation_of(const std::filesystem::path& executable);

// The running executable's own path.
std::filesystem::path executable_path();

// The folder that holds the launcher's executable.
std::filesystem::path program_dir();

// resource_root()/assets/<name>; whether the file exists is not checked.
std::filesystem::path resource(std::string_view name);

// The whole release metadata object of assets/release.json, read and checked once. Throws
// with a clear message when the file is missing, is not a JSON object or carries no valid
// version, so start-up can stop with that message.
const core::Json& METADATA();

// The launcher's own version from the release metadata.
const std::string& CURRENT_VERSION();

// Reads release metadata from a file and checks it (the work behind METADATA).
core::Json load_release_metadata(const std::filesystem::path& path);

// Whether a version text is "v"-optional with three or four dot-separated numbers of one to
// six digits.
bool valid_release_version(std::string_view version);

// Reads the feature flags file on every call: true only when the flag's value in the current
// channel ("staging" or "playerRc") is the JSON literal true. A missing or broken flags file
// reads as every flag off and the fault is logged.
bool feature_enabled(std::string_view name);
bool feature_enabled_in(const std::filesystem::path& flags_file, std::string_view name);

}  // namespace korva::app
