#pragma once
// The launcher's world catalog (projects.json) in the folder a development run gives it: the
// stand-in's worlds ask a game version whose Java may not be on this machine, and a world's
// `java_major` is the player's own choice of Java, kept by the launcher across its catalog
// refreshes.

#include <filesystem>
#include <string>
#include <vector>

namespace korva::devnet {

// Sets `java_major` of the built-in worlds `world_ids` in the catalog at `projects_file`. The
// launcher's own catalog reads the file first (written from the built-in catalog when missing,
// missing built-in worlds added); everything but those fields stays as it was. Throws
// std::runtime_error naming the file, which is then left untouched, when it is not a readable
// catalog or lacks one of the worlds. Answers whether the file changed.
bool set_world_java(const std::filesystem::path& projects_file, const std::vector<std::string>& world_ids,
                    int java_major);

}  // namespace korva::devnet
