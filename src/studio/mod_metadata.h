#pragma once
// What a mod JAR says about itself: the mod ids it declares or provides, the loaders it is for,
// the mods it requires, whether it carries nested JARs and on which side it belongs. Only the
// loaders' explicit descriptors are read; a JAR without one implies no loader.

#include <filesystem>
#include <set>
#include <string>

namespace korva::studio {

struct ModMetadata {
    std::set<std::string> ids;
    std::set<std::string> loaders;  // "fabric", "neoforge", "forge"
    std::set<std::string> required;
    bool nested = false;
    std::string side = "unknown";  // one of SIDES

    bool operator==(const ModMetadata&) const = default;
};

// The metadata of the JAR at `path`: the empty record for a file that is not a ZIP archive.
// Throws ValueError "Слишком большие метаданные мода: <file name>" for a descriptor over
// MAX_DESCRIPTOR_BYTES and "Некорректные метаданные мода: <file name>" for one that does not
// parse, nests too deep or lacks its mod id.
ModMetadata mod_metadata(const std::filesystem::path& path);

}  // namespace korva::studio
