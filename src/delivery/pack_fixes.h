#pragma once
// Corrections for known-broken files of the network's own CurseForge packs, keyed by pack id:
// file references replaced by a working file, references added, and references dropped (which
// an installed pack is also migrated away from).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/json.h"

namespace korva::delivery {

// A CurseForge file: (project id, file id).
struct CurseForgeFile {
    std::int64_t project = 0;
    std::int64_t file = 0;
    bool operator==(const CurseForgeFile&) const = default;
};

struct FileReplacement {
    CurseForgeFile from;
    CurseForgeFile to;
};

struct PackFix {
    std::string_view pack_id;
    std::span<const FileReplacement> replace;
    std::span<const CurseForgeFile> add;
    std::span<const CurseForgeFile> remove;
};

namespace fix_data {
inline constexpr std::array<FileReplacement, 1> BUILDER_REPLACE = {{{{394468, 8382327}, {394468, 6382649}}}};
inline constexpr std::array<CurseForgeFile, 1> BUILDER_ADD = {{{257814, 7976316}}};
inline constexpr std::array<CurseForgeFile, 1> DUSKMOORE_REMOVE = {{{447673, 8403458}}};
inline constexpr std::array<CurseForgeFile, 1> MOSSGLEN_REMOVE = {{{455508, 7805348}}};
}  // namespace fix_data

inline constexpr std::array<PackFix, 3> PACK_FIXES = {{
    {"korva-builder", fix_data::BUILDER_REPLACE, fix_data::BUILDER_ADD, {}},
    {"korva-duskmoore", {}, {}, fix_data::DUSKMOORE_REMOVE},
    {"korva-mossglen", {}, {}, fix_data::MOSSGLEN_REMOVE},
}};

// The fixes of a pack, or nothing.
const PackFix* pack_fix(std::string_view pack_id);

// The (project, file) pair of a reference or a state record source, when both are whole
// numbers; references with other ids match no fix.
std::optional<CurseForgeFile> reference_file(const core::Json& reference, std::string_view project_key,
                                             std::string_view file_key);

// The archive's file references with the pack's fixes applied: removed pairs dropped, replaced
// pairs swapped (their "sha256", which described the old file, dropped with them), added pairs
// appended as required references. Other fields stay as they are.
core::Json apply_fixes(std::string_view pack_id, const core::Json& references);

}  // namespace korva::delivery
