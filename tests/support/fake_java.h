#pragma once
// Stand-ins for a Java executable: small shell scripts that answer `-version` and
// `-XshowSettings:properties -version` the way a real runtime does, optionally counting their
// runs. For tests of discovery and validation that must not depend on the machine's Java.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace korva::test {

// Writes an executable script at `path` announcing `version` (as: openjdk version "<version>")
// and `arch` as os.arch; `extra` shell lines run first (a sleep, say), the script ends with
// `exit_code`, and each run appends one line to `count_file` when it is given.
inline std::filesystem::path write_fake_java(const std::filesystem::path& path, const std::string& version,
                                             const std::string& arch = "amd64", const std::string& extra = "",
                                             int exit_code = 0, const std::filesystem::path& count_file = {}) {
    std::string script = "#!/bin/sh\n" + extra + "\n";
    if (!count_file.empty()) script += "echo run >> '" + count_file.string() + "'\n";
    script +=
        "if [ \"$1\" = -XshowSettings:properties ]; then\n"
        "  echo 'Property settings:' >&2\n"
        "  echo '    os.arch = " +
        arch +
        "' >&2\n"
        "fi\n"
        "echo 'openjdk version \"" +
        version +
        "\" 2024-01-16' >&2\n"
        "echo 'OpenJDK Runtime Environment (build " +
        version +
        ")' >&2\n"
        "exit " +
        std::to_string(exit_code) + "\n";
    write_text(path, script);
    ::chmod(path.c_str(), 0755);
    return path;
}

}  // namespace korva::test
