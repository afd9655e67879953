/*
 * Reads, writes and builds the importer's state file. Reading returns nothing for a missing file
 * and checks only the shape later code relies on: a "files" list whose records each hold a text
 * "path", which recorded_paths later reads with unchecked at(). import_state assembles the full
 * object from the import facts and the file list. write_import_state stores it whole through a
 * temporary file.
 */
#include "delivery/import_state.h"

#include "core/errors.h"
#include "core/path_policy.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"
#include "delivery/owned_files.h"
#include "delivery/state_layout.h"

namespace korva::delivery {

namespace fs = std::filesystem;
using core::Json;

std::optional<Json> read_import_state(const fs::path& game_dir) {
    const std::optional<std::string> text = read_owned_file(game_dir, IMPORT_STATE, STATE_FILE_LIMIT);
    if (!text) return std::nullopt;
    std::optional<Json> state = core::try_parse_json(*text);
    // When parsing fails, state is empty, so files stays null and valid false. Broken JSON and a
    // wrong shape throw the same error.
    const Json* files = state ? core::member(*state, "files") : nullptr;
    bool valid = state && state->is_object() && files && files->is_array();
    if (valid)
        for (const Json& record : *files) {
            const Json* path = core::member(record, "path");
            // Once valid is false it stays false, so one bad record invalidates the whole state.
            valid = valid && record.is_object() && path && path->is_string();
        }
    if (!valid) throw ValueError("Invalid pack import state");
    return state;
}

void write_import_state(const fs::path& game_dir, const Json& state) {
    const core::PinnedDirectory directory(core::checked_path(game_dir, STATE_DIR), true);
    core::write_whole_file(directory, state_file_name(IMPORT_STATE), core::to_file_text(state),
                           IMPORT_STATE_TEMP_PREFIX, core::TEMP_SUFFIX);
}

Json import_state(const ImportFacts& facts, const std::vector<ImportedFile>& files) {
    Json records = Json::array();
    for (const ImportedFile& file : files)
        records.push_back(
            Json{{"path", file.path}, {"size", file.size}, {"sha256", file.sha256}, {"source", file.source}});
    Json state = Json::object();
    state["schemaVersion"] = 1;
    state["id"] = facts.pack_id;
    state["name"] = facts.info.name;
    state["version"] = facts.version;
    state["minecraft"] = Json{{"version", facts.info.minecraft_version}};
    state["loader"] = Json{{"type", facts.info.loader}, {"version", facts.info.loader_version}};
    state["recommendedMemoryMb"] = facts.info.recommended_memory_mb;
    state["sourceArchiveSha256"] = facts.archive_sha256;
    // installedAt and lastVerifiedAt both take facts.now when the state is first built.
    state["installedAt"] = facts.now;
    state["lastVerifiedAt"] = facts.now;
    state["files"] = std::move(records);
    return state;
}

std::vector<std::string> recorded_paths(const Json& state) {
    std::vector<std::string> paths;
    // at() throws when "files" or a record's "path" is missing; a state that passed
    // read_import_state has both.
    for (const Json& record : state.at("files")) paths.push_back(record.at("path").get<std::string>());
    return paths;
}

}  // namespace korva::delivery
