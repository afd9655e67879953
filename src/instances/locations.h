#pragma once
// Where an instance may live. The default location is the folder named by its id in the store
// root; a custom location is any other absolute folder that is not a whole system, home, program
// or launcher folder and does not overlap another instance's folder.

#include <filesystem>
#include <string_view>
#include <vector>

#include "instances/registry.h"

namespace korva::instances {

// Folders a custom location may neither be, lie in, nor (for the first three) contain.
struct GuardedFolders {
    std::filesystem::path store_root;
    std::filesystem::path program_dir;
    std::filesystem::path app_data_dir;         // the launcher's own data, the network's worlds included
    std::filesystem::path home;                 // refused itself; folders inside it are fine
    std::vector<std::filesystem::path> system;  // refused with everything inside them
};

// The guarded folders of a store at `store_root` on this machine.
GuardedFolders guarded_folders(const std::filesystem::path& store_root);

// True when `inner` is `outer` or lies inside it (both absolute and normal).
bool within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The location check: "~" expanded, absolute ("Для сборки требуется полный путь к папке"), not a
// guarded folder ("Нельзя использовать системную или домашнюю папку целиком"); its parents are
// created and the path is held to the path policy, so a link anywhere on it is refused. Answers
// the absolute, normal path.
std::filesystem::path custom_target(std::string_view path, const GuardedFolders& guarded);

// Throws ValueError "Папка не должна совпадать или пересекаться с другой сборкой" when `folder`
// equals, lies in or contains the custom folder of a registry entry other than `except_id`.
void ensure_no_overlap(const std::filesystem::path& folder, const Registry& registry, std::string_view except_id);

}  // namespace korva::instances
