#pragma once
// The player's choice of optional mod groups: the stored selections, how a release resolves
// them into wanted files, and the rules for switching a group on or off.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/json.h"
#include "delivery/manifest.h"

namespace korva::delivery {

using Selections = std::map<std::string, bool>;

// optional-mods.json: ids lower-cased, values as truth values; missing or unreadable is none.
Selections read_selections(const std::filesystem::path& game_dir);
void write_selections(const std::filesystem::path& game_dir, const Selections& selections);

// The selections a sync of `release` works with: every group of the release keeps the player's
// choice or gets its default; choices of groups the release lacks are dropped.
Selections resolve_selections(const PackRelease& release, const Selections& stored);

// The optional group that switches a file entry: the last group listing its path, else the
// group named by the entry's own id.
std::string group_of(const PackRelease& release, const PackFile& entry);

// Whether an entry of `release` is installed under `selections`: required entries always,
// optional ones when their group is selected, preserved ones never.
bool is_wanted(const PackRelease& release, const PackFile& entry, const Selections& selections);

// The selections after switching `mod_id` of the stored catalog on or off. Throws ValueError
// "Неизвестный optional mod: <id>", "Несовместимо с: <ids>", "Сначала включите: <ids>".
Selections switched(const core::Json& catalog, Selections selections, std::string_view mod_id, bool enabled);

}  // namespace korva::delivery
