#pragma once
// The store root's two small files: registry.json, the only source of custom locations (id →
// absolute folder), and hidden.json, the ids the player removed from the library while keeping
// their files. Both read forgivingly (anything malformed reads as empty) and are written whole.

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace korva::instances {

inline constexpr const char* REGISTRY_FILE = "registry.json";
inline constexpr const char* HIDDEN_FILE = "hidden.json";

using Registry = std::map<std::string, std::filesystem::path>;

// A missing, unreadable or malformed file, and an "instances" that is no object, read as empty;
// entries whose value is not text are dropped.
Registry read_registry(const std::filesystem::path& root);
void write_registry(const std::filesystem::path& root, const Registry& registry);

// A missing or malformed file hides nothing; items that are not text are dropped.
std::set<std::string> read_hidden(const std::filesystem::path& root);
void write_hidden(const std::filesystem::path& root, const std::set<std::string>& ids);

}  // namespace korva::instances
