#include "launch/libraries.h"

#include <set>

#include "core/errors.h"
#include "core/relative_path.h"

namespace korva::launch {

using core::Json;

namespace {

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// The artifact a library is a version of: its coordinate without the version.
std::string identity(const std::vector<std::string>& parts) {
    std::string key = parts[0] + ":" + parts[1];
    if (parts.size() > 3) key += ":" + parts[3];
    return key;
}

void check_library_path(const std::string& name, const std::string& path) {
    try {
        core::relative_parts(path);
    } catch (const ValueError&) {
        throw ValueError("Unsafe path of library " + name + ": " + path);
    }
}

RemoteFile listed_file(const std::string& name, const Json& download) {
    if (!download.is_object()) throw ValueError("Invalid download of library " + name);
    RemoteFile file;
    file.path = "libraries/" + core::string_or(download, "path", "");
    if (file.path == "libraries/") file.path += maven_path(name);
    file.url = core::string_or(download, "url");
    file.sha1 = core::string_or(download, "sha1");
    if (const Json* size = core::member(download, "size"); size && size->is_number_integer())
        file.size = size->get<std::int64_t>();
    return file;
}

// Libraries without a "downloads" block (loader profiles, old metadata) live at their Maven path
// under the repository their "url" names, Mojang's by default.
RemoteFile maven_file(const Json& library, const std::string& coordinate) {
    std::string base = core::string_or(library, "url", MOJANG_LIBRARIES);
    if (!base.empty() && base.back() != '/') base += '/';
    std::string path = maven_path(coordinate);
    RemoteFile file{base + path, "libraries/" + path, core::string_or(library, "sha1"), -1};
    if (const Json* size = core::member(library, "size"); size && size->is_number_integer())
        file.size = size->get<std::int64_t>();
    return file;
}

void check_file(const std::string& name, const RemoteFile& file) {
    check_library_path(name, file.path);
    if (!file.url.empty()) check_game_url(file.url);
    if (!file.sha1.empty()) check_sha1(file.sha1);
    if (file.size < -1) throw ValueError("Invalid size of library " + name);
}

std::vector<std::string> excludes(const Json& library, std::vector<std::string> fallback) {
    const Json* extract = core::member(library, "extract");
    const Json* list = extract ? core::member(*extract, "exclude") : nullptr;
    if (!list || !list->is_array()) return fallback;
    std::vector<std::string> out;
    for (const Json& entry : *list)
        if (entry.is_string()) out.push_back(entry.get<std::string>());
    return out;
}

}  // namespace

std::string maven_path(std::string_view coordinate) {
    std::string_view body = coordinate;
    std::string extension = "jar";
    if (std::size_t at = coordinate.find('@'); at != std::string_view::npos) {
        extension = std::string(coordinate.substr(at + 1));
        body = coordinate.substr(0, at);
    }
    std::vector<std::string> parts = split(body, ':');
    // Every part becomes a directory or file name: a separator or ".." in one could lead the path
    // anywhere, so such a coordinate is refused before it is turned into a path.
    auto plain = [](std::string_view part) {
        return !part.empty() && part.find_first_of("/\\") == std::string_view::npos &&
               part.find("..") == std::string_view::npos;
    };
    bool valid = (parts.size() == 3 || parts.size() == 4) && plain(extension);
    for (const std::string& part : parts) valid = valid && plain(part);
    if (!valid) throw ValueError("Invalid library name: " + std::string(coordinate));
    std::string group = parts[0];
    for (char& c : group)
        if (c == '.') c = '/';
    std::string file = parts[1] + "-" + parts[2] + (parts.size() == 4 ? "-" + parts[3] : "") + "." + extension;
    std::string path = group + "/" + parts[1] + "/" + parts[2] + "/" + file;
    check_library_path(std::string(coordinate), path);
    return path;
}

std::vector<Library> resolve_libraries(const Json& version, const RuleContext& context) {
    std::vector<Library> out;
    const Json* libraries = core::member(version, "libraries");
    if (!libraries) return out;
    if (!libraries->is_array()) throw ValueError("Invalid library list");
    std::set<std::string> paths;       // files already listed
    std::set<std::string> identities;  // artifacts already on the classpath, whatever their version
    auto add = [&](Library entry, const std::string& checked_as) {
        check_file(checked_as, entry.file);
        if (paths.insert(entry.file.path).second) out.push_back(std::move(entry));
    };
    for (const Json& library : *libraries) {
        std::string name = core::string_or(library, "name");
        if (name.empty()) throw ValueError("Library without a name");
        if (const Json* rules = core::member(library, "rules"); rules && !rules_allow(*rules, context)) continue;
        std::vector<std::string> parts = split(name.substr(0, name.find('@')), ':');
        maven_path(name);  // the name itself must be a coordinate

        const Json* downloads = core::member(library, "downloads");
        const Json* natives = core::member(library, "natives");
        const bool native_artifact = parts.size() == 4 && parts[3].rfind("natives-", 0) == 0;

        // The code itself, unless only native classifiers are published.
        const Json* artifact = downloads ? core::member(*downloads, "artifact") : nullptr;
        if (artifact || (!downloads && !natives)) {
            Library entry;
            entry.name = name;
            entry.file = artifact ? listed_file(name, *artifact) : maven_file(library, name);
            entry.classpath = identities.insert(identity(parts)).second;
            // A native artifact unpacks with the version of it that runs, never beside another.
            if (native_artifact && entry.classpath) {
                entry.natives = true;
                entry.exclude = excludes(library, {"META-INF/"});
            }
            add(std::move(entry), name);
        }

        // The older form: a classifier per operating system, unpacked and never on the classpath.
        if (natives && natives->is_object()) {
            std::string classifier = core::string_or(*natives, context.os_name);
            if (classifier.empty()) continue;
            if (std::size_t arch = classifier.find("${arch}"); arch != std::string::npos)
                classifier.replace(arch, 7, "64");
            const Json* classifiers = downloads ? core::member(*downloads, "classifiers") : nullptr;
            const Json* listed = classifiers ? core::member(*classifiers, classifier) : nullptr;
            std::string coordinate = parts[0] + ":" + parts[1] + ":" + parts[2] + ":" + classifier;
            Library entry;
            entry.name = coordinate;
            entry.file = listed ? listed_file(coordinate, *listed) : maven_file(library, coordinate);
            entry.classpath = false;
            entry.natives = true;
            entry.exclude = excludes(library, {});
            add(std::move(entry), name);
        }
    }
    return out;
}

}  // namespace korva::launch
