/*
 * Applies a pack's corrections from the PACK_FIXES table to a list of JSON file references.
 * pack_fix finds the table entry, and reference_file reads the project and file pair that all
 * matching uses. References that match a removal are dropped, those matching a replacement are
 * rewritten, and the fix's additions are appended as required.
 */
#include "delivery/pack_fixes.h"

#include <algorithm>

namespace korva::delivery {

using core::Json;

const PackFix* pack_fix(std::string_view pack_id) {
    // The first entry with an exactly equal pack id wins.
    for (const PackFix& fix : PACK_FIXES)
        if (fix.pack_id == pack_id) return &fix;
    return nullptr;
}

std::optional<CurseForgeFile> reference_file(const Json& reference, std::string_view project_key,
                                             std::string_view file_key) {
    const Json* project = core::member(reference, project_key);
    const Json* file = core::member(reference, file_key);
    // Both members must be present and be integers; a string "123" or a fraction gives nothing,
    // and such a reference is never removed or replaced.
    if (!project || !file || !project->is_number_integer() || !file->is_number_integer()) return std::nullopt;
    return CurseForgeFile{project->get<std::int64_t>(), file->get<std::int64_t>()};
}

Json apply_fixes(std::string_view pack_id, const Json& references) {
    const PackFix* fix = pack_fix(pack_id);
    // With no fix for the pack, the references come back unchanged.
    if (!fix) return references;
    Json out = Json::array();
    for (const Json& reference : references) {
        const std::optional<CurseForgeFile> pair = reference_file(reference, "projectID", "fileID");
        if (pair && std::find(fix->remove.begin(), fix->remove.end(), *pair) != fix->remove.end()) continue;
        Json fixed = reference;
        // Replacements are matched against the original pair, not the rewritten one, so A→B then
        // B→C does not carry A to C; when several match, the last one's values stay. The sha256 is
        // erased so no hash stays attached to a different file id.
        for (const FileReplacement& replacement : fix->replace) {
            if (!pair || *pair != replacement.from) continue;
            fixed["projectID"] = replacement.to.project;
            fixed["fileID"] = replacement.to.file;
            fixed.erase("sha256");
        }
        out.push_back(std::move(fixed));
    }
    // Additions go after every kept reference, marked required and without sha256, even when the
    // same pair is already in the list.
    for (const CurseForgeFile& added : fix->add)
        out.push_back(Json{{"projectID", added.project}, {"fileID", added.file}, {"required", true}});
    return out;
}

}  // namespace korva::delivery
