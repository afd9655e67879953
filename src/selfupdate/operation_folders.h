#pragma once
// Operation folders in the updates directory: "release-<random>", one per download. A download
// that fails leaves its folder empty (or, after a crash, holding only its partial file); such
// folders are cleared so they never pile up. A folder holding a finished download or an update
// job is never touched here.

#include <filesystem>
#include <string_view>

namespace korva::selfupdate {

inline constexpr std::string_view OPERATION_PREFIX = "release-";
inline constexpr std::string_view PARTIAL_DOWNLOAD = "payload.part";

// Creates a new operation folder in `update_dir` and answers its path.
std::filesystem::path create_operation_folder(const std::filesystem::path& update_dir);

// Removes `operation` when it holds nothing, or nothing but a partial download; answers whether
// it did. Links and anything else are left alone.
bool remove_if_abandoned(const std::filesystem::path& operation);

// remove_if_abandoned for every operation folder of `update_dir`. The caller holds its update lock.
void remove_abandoned_operations(const std::filesystem::path& update_dir);

}  // namespace korva::selfupdate
