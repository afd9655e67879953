#pragma once
// Unpacking the native code of a version's libraries into its natives directory, where the game's
// java.library.path points.

#include <string>
#include <vector>

#include "launch/libraries.h"
#include "launch/verified_files.h"

namespace korva::launch {

// Unpacks every native library of `libraries` (already in place and verified) into `natives_dir`,
// relative to the game directory. Members under an excluded prefix are left out; the newer native
// artifacts contribute only their shared libraries, by file name. Each member name passes the
// path policy before anything is written, and each archive the archive limits. A member whose
// unpacked copy is recorded as coming from the same archive content is not unpacked again.
void extract_natives(VerifiedFiles& files, const std::vector<Library>& libraries, const std::string& natives_dir);

}  // namespace korva::launch
