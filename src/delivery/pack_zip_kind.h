#pragma once
// What a ZIP that a CurseForge pack references is: a resource pack ("pack.mcmeta" at its top)
// or a shader pack (a "shaders" folder, possibly inside one wrapping folder that the game would
// not see through, so such a pack is rewritten without it).

#include <zip.h>

#include <filesystem>
#include <string>

namespace korva::delivery {

enum class PackZipKind { resource_pack, shader_pack };

struct PackZipShape {
    PackZipKind kind = PackZipKind::resource_pack;
    // The folders every file lies in, "a/b/", or empty; a shader pack under a prefix is rewritten.
    std::string prefix;
};

// Throws ValueError "Неизвестный тип ZIP CurseForge: <name>" for a ZIP that is neither.
PackZipShape pack_zip_shape(zip_t* archive, const std::string& name);

// Writes a new deflated ZIP at `output` (which must not exist) with the members of `source`
// below `prefix`, the prefix stripped. The members pass through a scratch folder below
// `scratch_root`, each name checked by the path rules and each copied within its declared size;
// the scratch folder is removed on every way out.
void repack_without_prefix(zip_t* source, const std::string& prefix, const std::filesystem::path& scratch_root,
                           const std::filesystem::path& output);

}  // namespace korva::delivery
