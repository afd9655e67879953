// Instances in and out of the store: exports read by Info-ZIP and imported again, archives made
// by the real zip command, hostile archives refused before any instance exists, game folders
// copied without being changed, and single JARs added as local mods.

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <fstream>

#include "core/errors.h"
#include "core/json.h"
#include "core/process.h"
#include "instance_test_helpers.h"
#include "instances/mod_files.h"
#include "instances/transfer_service.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "support/zip_archive.h"

namespace korva::instances {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core::Json;
using test::read_text;
using test::write_text;
using test_helpers::log_actions;
using test_helpers::run_tool;

using Files = std::vector<std::pair<std::string, std::string>>;

// Writes one file for each pair, named by a path relative to root.
void write_files(const fs::path& root, const Files& files) {
    for (const auto& [name, bytes] : files) write_text(root / name, bytes);
}

// Builds a complete record for archive tests and lays the given fields over it. dump gives the
// text that goes into instance.json.
std::string record_text(const Json& fields) {
    Json record = {{"id", "00000000-0000-4000-8000-000000000000"},
                   {"name", "Из архива"},
                   {"minecraft_version", "1.20.1"},
                   {"loader", "fabric"},
                   {"loader_version", "0.16.9"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return record.dump();
}

// True if the action appears anywhere in the instance's log, not only last.
bool logged(const fs::path& directory, const std::string& action) {
    const std::vector<std::string> actions = log_actions(directory);
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// Returns the first mod with that file name, or nullptr when the record lacks it, so tests can
// check both presence and absence.
const InstalledMod* mod_named(const UserInstance& instance, const std::string& filename) {
    for (const InstalledMod& mod : instance.installed_mods)
        if (mod.filename == filename) return &mod;
    return nullptr;
}

// The store is rooted at dir/store with no guarded folders given, and the transfer service works
// on that store.
class Transfer : public ::testing::Test {
protected:
    // Builds the archive in memory from the members in the order given, writes it under dir and
    // returns its path.
    fs::path archive(const std::string& name, const test::ZipMembers& members) const {
        write_text(dir / name, test::zip_archive(members));
        return dir / name;
    }

    // What a failed import must leave: no listed instance and no instance folder.
    void expect_no_instance() const {
        // Any folder in the store root fails the check, so an instance folder left half-extracted
        // is caught even when it is not listed.
        EXPECT_TRUE(store.list().empty());
        for (const fs::directory_entry& entry : fs::directory_iterator(store.root()))
            EXPECT_FALSE(entry.is_directory()) << entry.path();
    }

    test::TempDir dir;
    InstanceService store{dir / "store"};
    InstanceTransferService transfer{store};
};

TEST_F(Transfer, AnExportIsReadByInfoZipAndImportsAsANewInstance) {
    const UserInstance source = store.create("Экспорт", "1.21.1", "fabric");
    const fs::path directory = store.path_for(source.id);
    // These files are what an export carries. The second batch below (worlds, screenshots, logs,
    // options and servers) must stay behind.
    const Files shared{{"mods/a.jar", "jar a"},
                       {"disabled_mods/b.jar", "jar b"},
                       {"config/x/y.toml", "y = 1\n"},
                       {"defaultconfigs/d.txt", "d"},
                       {"kubejs/k.js", "k"}};
    write_files(directory, shared);
    write_files(directory, {{"saves/w/level.dat", "w"},
                            {"screenshots/s.png", "s"},
                            {"logs/latest.log", "l"},
                            {"options.txt", "o"},
                            {"servers.dat", "v"}});
    // Gives the source machine-specific settings, so the export can be checked for blanking them
    // while keeping memory.
    store.update(source.id, [](UserInstance& instance) {
        instance.memory_mb = 6144;
        instance.java_path = "/opt/java/bin/java";
        instance.jvm_args = {"-Xss2M"};
        instance.icon = "/pictures/icon.png";
        instance.banner = "/pictures/banner.png";
    });

    // Export writes to the given path and returns it. The count that follows shows that no
    // temporary file is left beside the archive.
    const fs::path exported = transfer.export_zip(source.id, dir / "out" / "pack.zip");
    EXPECT_EQ(exported, dir / "out" / "pack.zip");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);  // no .part left
    // unzip -tq tests every entry, so the archive must be readable by a common tool and not only
    // by this code.
    run_tool({"unzip", "-tq", exported.string()});
    std::string listing = "instance.json\n";
    for (const auto& [name, bytes] : shared) listing += name + "\n";
    // unzip -Z1 prints one name per line in archive order, so this pins the order: instance.json
    // first, then the shared files as written, and nothing else.
    EXPECT_EQ(run_tool({"unzip", "-Z1", exported.string()}), listing);
    for (const auto& [name, bytes] : shared)
        EXPECT_EQ(run_tool({"unzip", "-p", exported.string(), name}), bytes) << name;

    // The archived record keeps the same key order as record_json.
    const Json record = Json::parse(run_tool({"unzip", "-p", exported.string(), "instance.json"}));
    std::vector<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
    std::vector<std::string> record_keys;
    const Json expected = record_json(source);
    for (auto it = expected.begin(); it != expected.end(); ++it) record_keys.push_back(it.key());
    EXPECT_EQ(keys, record_keys);
    // Java path, install path, icon and banner are blanked and JVM arguments emptied, while memory
    // and both mods, enabled and disabled, stay.
    for (const char* blank : {"java_path", "install_path", "icon", "banner"}) EXPECT_EQ(record[blank], "") << blank;
    EXPECT_EQ(record["jvm_args"], Json::array());
    EXPECT_EQ(record["memory_mb"], 6144);
    EXPECT_EQ(record["installed_mods"].size(), 2u);
    EXPECT_TRUE(logged(directory, "zip_exported"));

    // Importing the export makes a new instance with a fresh id, the same name and memory, state
    // ready and mod records equal to the source's.
    const UserInstance copy = transfer.import_zip(exported);
    const fs::path copy_dir = store.path_for(copy.id);
    EXPECT_NE(copy.id, source.id);
    EXPECT_EQ(copy.name, "Экспорт");
    EXPECT_EQ(copy.memory_mb, 6144);
    EXPECT_EQ(copy.state, "ready");
    // Compares against a fresh load of the source, so the mods found on disk are included.
    EXPECT_EQ(copy.installed_mods, store.load(source.id).installed_mods);
    for (const auto& [name, bytes] : shared) EXPECT_EQ(read_text(copy_dir / name), bytes) << name;
    for (const char* left : {"saves/w/level.dat", "screenshots/s.png", "options.txt", "servers.dat"})
        EXPECT_FALSE(fs::exists(copy_dir / left)) << left;
    EXPECT_TRUE(logged(copy_dir, "zip_imported"));
    // The export already emptied jvm_args, so the import has nothing to ignore and logs no such
    // action.
    EXPECT_FALSE(logged(copy_dir, "imported_jvm_arguments_ignored"));
}

TEST_F(Transfer, AnExportIsNeverWrittenIntoAFolderItReads) {
    const UserInstance instance = store.create("Внутри", "1.21.1", "fabric");
    const fs::path directory = store.path_for(instance.id);
    write_text(directory / "mods/a.jar", "jar");
    // An export whose target lies inside a folder it would archive is refused, whether directly in
    // mods or in a deeper folder under config.
    for (const char* destination : {"mods/out.zip", "config/sub/out.zip"}) {
        EXPECT_EQ(test::value_error_of([&] { transfer.export_zip(instance.id, directory / destination); }),
                  "Нельзя сохранить архив внутри папок, которые он экспортирует")
            << destination;
        // Refused before writing: no archive is placed in the target folder.
        EXPECT_FALSE(fs::exists((directory / destination).parent_path() / "out.zip")) << destination;
    }
    // mods still holds only a.jar, so no partial file was left there.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory / "mods"), fs::directory_iterator()), 1);
    // The refused export did not create the subfolder its target named.
    EXPECT_FALSE(fs::exists(directory / "config/sub"));
}

// Archives as players make them, by zipping a folder with the zip command.
TEST_F(Transfer, ArchivesMadeByZipImportWithTheirRecord) {
    struct Case {
        std::string label;
        Files files;
        std::string name, version, loader;
        std::vector<std::string> present, absent;
    };
    // The first case has its record inside one wrapping folder, which is dropped on import. The
    // second has its record deep under docs; the record is still found, yet docs is not extracted.
    // Logs are left out while options.txt comes in.
    const std::vector<Case> cases{
        {"wrapping folder",
         {{"Pack/instance.json", record_text({{"name", "Обёрнутая"}, {"minecraft_version", "1.20.4"}})},
          {"Pack/mods/a.jar", "a"},
          {"Pack/config/c.toml", "c"},
          {"Pack/logs/latest.log", "l"},
          {"Pack/options.txt", "o"}},
         "Обёрнутая",
         "1.20.4",
         "fabric",
         {"mods/a.jar", "config/c.toml", "options.txt"},
         {"logs/latest.log", "Pack"}},
        {"record deep inside",
         {{"docs/about/instance.json", record_text({{"name", "Глубокая"},
                                                    {"loader", "neoforge"},
                                                    {"minecraft_version", "1.21.1"},
                                                    {"loader_version", "21.1.77"}})},
          {"mods/b.jar", "b"},
          {"resourcepacks/r.zip", "r"}},
         "Глубокая",
         "1.21.1",
         "neoforge",
         {"mods/b.jar", "resourcepacks/r.zip"},
         {"docs"}},
    };
    for (const Case& c : cases) {
        const fs::path folder = dir / c.label;
        write_files(folder, c.files);
        const fs::path zip_file = dir / (c.label + ".zip");
        // zip runs inside the folder with ".", so archive entries are relative to it, as a player
        // zipping a folder would produce.
        run_tool({"zip", "-r", "-q", zip_file.string(), "."}, folder);

        // Analysis reads the version, loader and JAR count without creating an instance.
        const TransferSummary summary = transfer.analyze_zip(zip_file);
        EXPECT_EQ(summary.minecraft, c.version) << c.label;
        EXPECT_EQ(summary.loader, c.loader) << c.label;
        EXPECT_EQ(summary.mods, 1) << c.label;

        // Each case imports into its own new instance, and the JAR comes in as a local mod.
        const UserInstance imported = transfer.import_zip(zip_file);
        const fs::path directory = store.path_for(imported.id);
        EXPECT_EQ(imported.name, c.name) << c.label;
        EXPECT_EQ(imported.minecraft_version, c.version) << c.label;
        EXPECT_EQ(imported.loader, c.loader) << c.label;
        EXPECT_EQ(imported.installed_mods.size(), 1u) << c.label;  // the JAR as a local mod
        for (const std::string& file : c.present) EXPECT_TRUE(fs::is_regular_file(directory / file)) << file;
        for (const std::string& file : c.absent) EXPECT_FALSE(fs::exists(directory / file)) << file;
    }
}

// What a record brings is held to what this launcher would set itself.
TEST_F(Transfer, SettingsFromAnArchiveRecordAreKeptInRange) {
    struct Case {
        Json fields;
        std::int64_t memory, min_memory;
    };
    // First case: 65536 is capped to 32768 and a 100 minimum is raised to 256. Second: 512 is
    // raised to 1024 and the 8192 minimum is brought down to match it. Third: with no memory
    // given, the default of 4096 is used and a 2048 minimum is kept.
    const std::vector<Case> cases{
        {{{"memory_mb", 65536}, {"min_memory_mb", 100}}, 32768, 256},
        {{{"memory_mb", 512}, {"min_memory_mb", 8192}}, 1024, 1024},
        {{{"min_memory_mb", 2048}}, 4096, 2048},
    };
    for (const Case& c : cases) {
        // Every case also carries JVM arguments, a Java path, an icon and three mod records: one
        // matching a shipped file, one whose file is absent, and one recorded as disabled but
        // shipped in mods.
        Json fields = c.fields;
        fields["jvm_args"] = Json::array({"-Xss4M"});
        fields["java_path"] = "/evil/java";
        fields["icon"] = "/evil/icon.png";
        fields["installed_mods"] = Json::array(
            {{{"project_id", "p1"}, {"version_id", "v1"}, {"name", "A"}, {"filename", "a.jar"}, {"sha512", "1"}},
             {{"project_id", "p2"}, {"version_id", "v2"}, {"name", "Gone"}, {"filename", "gone.jar"}, {"sha512", "2"}},
             {{"project_id", "p3"},
              {"version_id", "v3"},
              {"name", "Off"},
              {"filename", "off.jar"},
              {"sha512", "3"},
              {"enabled", false}}});
        // The archive also holds an instance.json inside mods, which the import must not extract.
        const UserInstance imported =
            transfer.import_zip(archive("settings.zip", {{"instance.json", record_text(fields)},
                                                         {"mods/a.jar", "a"},
                                                         {"mods/off.jar", "o"},
                                                         {"mods/local.jar", "l"},
                                                         {"mods/instance.json", "{}"}}));
        EXPECT_EQ(imported.memory_mb, c.memory) << c.fields.dump();
        EXPECT_EQ(imported.min_memory_mb, c.min_memory) << c.fields.dump();
        // JVM arguments, Java path and icon from the archive are dropped, and the dropped
        // arguments are logged.
        EXPECT_TRUE(imported.jvm_args.empty());
        EXPECT_EQ(imported.java_path, "");
        EXPECT_EQ(imported.icon, "");
        EXPECT_TRUE(logged(store.path_for(imported.id), "imported_jvm_arguments_ignored"));
        ASSERT_NE(mod_named(imported, "a.jar"), nullptr);
        // a.jar keeps its recorded project because its file was shipped.
        EXPECT_EQ(mod_named(imported, "a.jar")->project_id, "p1");
        // A record whose file is absent from the archive is dropped.
        EXPECT_EQ(mod_named(imported, "gone.jar"), nullptr);
        // Recorded as disabled but shipped in mods: the file is taken, the stale record is not.
        ASSERT_NE(mod_named(imported, "off.jar"), nullptr);
        EXPECT_EQ(mod_named(imported, "off.jar")->project_id, "local:off.jar");
        EXPECT_EQ(mod_named(imported, "local.jar")->project_id, "local:local.jar");
        EXPECT_FALSE(fs::exists(store.path_for(imported.id) / "mods/instance.json"));  // never extracted
    }
}

TEST_F(Transfer, AnArchiveWithoutRecordIsAFabricInstanceNamedAfterItsFile) {
    const std::string long_name(70, 'p');
    // Four entries map to mods: a.jar under a wrapping folder, a backslash path, a.jar again at
    // the top, and deep.jar two folders down.
    const UserInstance imported = transfer.import_zip(archive(long_name + ".ZIP", {{"Pack/mods/a.jar", "old"},
                                                                                   {"mods\\win.jar", "w"},
                                                                                   {"mods/a.jar", "new"},
                                                                                   {"Outer/Pack/mods/deep.jar", "d"}}));
    const fs::path directory = store.path_for(imported.id);
    // With no record, the name is the archive's file name without its extension, ".ZIP" in
    // capitals included, cut to 64 characters. Version 1.21.1 and Fabric with a default loader
    // version are used.
    EXPECT_EQ(imported.name, long_name.substr(0, 64));
    EXPECT_EQ(imported.minecraft_version, "1.21.1");
    EXPECT_EQ(imported.loader, "fabric");
    EXPECT_FALSE(imported.loader_version.empty());
    EXPECT_EQ(read_text(directory / "mods/a.jar"), "new");  // the later of one path wins
    EXPECT_EQ(read_text(directory / "mods/win.jar"), "w");
    EXPECT_FALSE(fs::exists(directory / "Pack"));
    EXPECT_FALSE(fs::exists(directory / "mods/deep.jar"));  // only one wrapping folder is dropped
}

// An archive whose central directory claims more than one entry may hold.
std::string oversized(std::string bytes) {
    // Overwrites a 4-byte field at a fixed offset after the first match of a header signature.
    // ASSERT_NE stops only the lambda when the signature is missing.
    const auto patch = [&](std::string_view signature, std::size_t offset) {
        const std::size_t at = bytes.find(signature);
        ASSERT_NE(at, std::string::npos);
        // Writes the value low byte first, the little-endian order the ZIP format uses for its
        // integers.
        for (std::size_t i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>(0x7fffffffu >> (8 * i));
    };
    // Offset 22 of a local file header and offset 24 of a central directory header are the
    // uncompressed size. Both are set to 0x7fffffff so the archive claims a huge entry while
    // holding one byte.
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    return bytes;
}

TEST_F(Transfer, HostileArchivesAreRefusedBeforeAnyInstanceExists) {
    const fs::path links = dir / "links";
    write_files(links, {{"mods/real.jar", "r"}});
    // A relative link inside mods that points at a file beside it. zip -y stores the link itself
    // rather than the file it points to.
    fs::create_symlink("real.jar", links / "mods/link.jar");
    run_tool({"zip", "-r", "-q", "-y", (dir / "link.zip").string(), "."}, links);

    write_text(dir / "huge.zip", oversized(test::zip_archive({{"mods/big.jar", "b"}})));

    {
        int error = 0;
        // Makes an archive of 50,001 empty entries with libzip, which ZIP_EXCL creates only when
        // the file does not yet exist.
        zip_t* many = zip_open((dir / "many.zip").c_str(), ZIP_CREATE | ZIP_EXCL, &error);
        ASSERT_NE(many, nullptr);
        for (int i = 0; i <= 50'000; ++i)
            ASSERT_GE(
                zip_file_add(many, ("mods/f" + std::to_string(i)).c_str(), zip_source_buffer(many, nullptr, 0, 0), 0),
                0);
        ASSERT_EQ(zip_close(many), 0);
    }
    // Real ZIP bytes under a .txt name are refused with the same message as a missing file.
    write_text(dir / "not-a-zip.txt", test::zip_archive({{"mods/a.jar", "a"}}));

    // A record whose mod file name is a parent step, so it is caught by the record check rather
    // than by entry paths.
    const std::string bad_mod = record_text({{"installed_mods", Json::array({{{"project_id", "p"},
                                                                              {"version_id", "v"},
                                                                              {"name", "n"},
                                                                              {"filename", "../x.jar"},
                                                                              {"sha512", "s"}}})}});
    const std::string long_name = std::string(252, 'a') + ".jar";  // one byte over a file name's limit
    // Names like mods/A.jar and Pack/mods/a.jar, which differ only in case once the wrapping
    // folder is dropped, are refused as unsafe. So is a file whose name, ignoring case, is also
    // used as a folder. The message names the later entry.
    const std::vector<std::pair<fs::path, std::string>> cases{
        {archive("dots.zip", {{"../evil.txt", "e"}}), "Invalid or ambiguous Windows path"},
        {archive("backslash-dots.zip", {{"..\\evil.txt", "e"}}), "Invalid or ambiguous Windows path"},
        {archive("absolute.zip", {{"/etc/evil.txt", "e"}}), "Invalid or ambiguous Windows path"},
        {archive("drive.zip", {{"C:/x", "e"}}), "Invalid or ambiguous Windows path"},
        {archive("case.zip", {{"mods/A.jar", "1"}, {"Pack/mods/a.jar", "2"}}),
         "Небезопасный путь в архиве: Pack/mods/a.jar"},
        {archive("file-and-folder.zip", {{"mods/a.jar/b.txt", "b"}, {"mods/A.jar", "a"}}),
         "Небезопасный путь в архиве: mods/A.jar"},
        {archive("long-file-name.zip", {{"mods/" + long_name, "a"}}), "Небезопасный путь в архиве: mods/" + long_name},
        {dir / "link.zip", "Архив содержит символическую ссылку"},
        {dir / "huge.zip", "Archive file exceeds size limit"},
        {dir / "many.zip", "Too many archive entries"},
        {dir / "not-a-zip.txt", "Нужен ZIP-архив"},
        {dir / "missing.zip", "Нужен ZIP-архив"},
        {archive("list.zip", {{"instance.json", "[1]"}}), "Некорректные метаданные сборки"},
        {archive("newer.zip", {{"instance.json", record_text({{"schema_version", 3}})}}),
         "Схема сборки 3 новее поддерживаемой 2"},
        {archive("unsafe-mod.zip", {{"instance.json", bad_mod}}), "Недопустимое имя файла"},
        {archive("long-name.zip", {{"instance.json", record_text({{"name", std::string(65, 'n')}})}}),
         "Название сборки должно содержать 1–64 символа"},
    };
    for (const auto& [path, message] : cases) {
        // error_of yields the message of what was thrown. The init-capture names the structured
        // binding explicitly, since structured bindings could not be captured directly before
        // C++20.
        EXPECT_EQ(test::error_of([&, &path = path] { transfer.import_zip(path); }), message) << path.filename();
        // Each refusal, from a bad path to an over-long name, must leave the store with no
        // instance at all.
        expect_no_instance();
    }
}

TEST_F(Transfer, AGameFolderIsCopiedAndLeftAsItWas) {
    const fs::path game = dir / ".minecraft";
    // These files are copied and must match. logs, versions and the folder's own instance.json
    // must not arrive.
    const Files taken{{"mods/a.jar", "jar a"},
                      {"config/c.toml", "c"},
                      {"saves/World/level.dat", "level"},
                      {"options.txt", "o"},
                      {"servers.dat", "s"}};
    write_files(game, taken);
    write_files(game, {{"logs/latest.log", "l"},
                       {"versions/1.21.1/1.21.1.json", "{}"},
                       {"instance.json", record_text({{"jvm_args", Json::array({"-Xss4M"})}, {"memory_mb", 8192}})}});

    // The version, loader and loader version come from the folder's instance.json, and the JAR
    // count is 1.
    const TransferSummary summary = transfer.analyze_folder(game);
    EXPECT_EQ(summary, (TransferSummary{"1.20.1", "fabric", "0.16.9", 1, 11, 3}));

    std::vector<std::string> states;
    std::vector<std::string> copied;
    const UserInstance imported = transfer.import_folder(
        game, "Копия", "1.21.1", "fabric", "", [&](const std::string& relative, std::size_t, std::size_t count) {
            copied.push_back(relative + " of " + std::to_string(count));
            // During each callback the instance is already listed with state importing.
            for (const UserInstance& listed : store.list()) states.push_back(listed.state);
        });
    EXPECT_EQ(copied,
              (std::vector<std::string>{"mods/a.jar of 3", "config/c.toml of 3", "saves/World/level.dat of 3"}));
    EXPECT_EQ(states, std::vector<std::string>(3, "importing"));  // listed, and removable, if interrupted
    EXPECT_EQ(imported.state, "ready");
    EXPECT_EQ(imported.memory_mb, DEFAULT_MEMORY_MB);  // the folder's record only informs the analysis
    EXPECT_TRUE(imported.jvm_args.empty());
    ASSERT_EQ(imported.installed_mods.size(), 1u);
    EXPECT_EQ(imported.installed_mods[0].project_id, "local:a.jar");
    const fs::path directory = store.path_for(imported.id);
    for (const auto& [name, bytes] : taken) {
        EXPECT_EQ(read_text(directory / name), bytes) << name;
        // The source is read again to show the copy left every file in it unchanged.
        EXPECT_EQ(read_text(game / name), bytes) << name;
    }
    // Launcher folders and logs are not carried into the new instance.
    EXPECT_FALSE(fs::exists(directory / "versions"));
    EXPECT_FALSE(fs::exists(directory / "logs/latest.log"));
}

TEST_F(Transfer, AFolderWithALinkOrNoFolderImportsNothing) {
    const fs::path game = dir / "game";
    write_files(game, {{"mods/a.jar", "a"}, {"config/deep/c.toml", "c"}});
    write_text(dir / "outside.txt", "secret");
    // A link two folders down in config is enough to refuse the whole folder import.
    fs::create_symlink(dir / "outside.txt", game / "config/deep/link.toml");
    EXPECT_EQ(test::value_error_of([&] { transfer.import_folder(game, "Ссылка", "1.21.1", "fabric"); }),
              "Symlink/junction/reparse point is not allowed");
    expect_no_instance();
    // A missing path and a path to a regular file both give the same not-found message.
    EXPECT_EQ(test::value_error_of([&] { transfer.analyze_folder(dir / "absent"); }), "Папка не найдена");
    EXPECT_EQ(test::value_error_of([&] { transfer.analyze_folder(dir / "outside.txt"); }), "Папка не найдена");
}

TEST_F(Transfer, AJarBecomesALocalModUnlessRefused) {
    const UserInstance instance = store.create("Моды", "1.21.1", "fabric");
    const fs::path directory = store.path_for(instance.id);
    write_text(directory / "mods/sodium.jar", "old");
    store.update(instance.id, [](UserInstance& record) {
        // Gives a catalogue record for sodium.jar, with a digest that no longer matches the file,
        // to see it replaced.
        record.installed_mods = {{"AANobbMI", "v1", "Sodium", "sodium.jar", "old-digest", true, {}}};
    });
    write_text(dir / "drop/sodium.jar", "new build");

    // Import returns where the JAR was placed: mods, under its own name, replacing the older file.
    const fs::path placed = transfer.import_jar(instance.id, dir / "drop/sodium.jar");
    EXPECT_EQ(placed, directory / "mods/sodium.jar");
    EXPECT_EQ(read_text(placed), "new build");
    // The catalogue record is replaced by a single local record carrying the new file's digest and
    // enabled.
    EXPECT_EQ(store.load(instance.id).installed_mods,
              std::vector<InstalledMod>{local_mod_record("sodium.jar", sha512_of_file(placed), true)});
    // The older file was overwritten in place, so mods holds one file.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory / "mods"), fs::directory_iterator()), 1);
    EXPECT_TRUE(logged(directory, "local_mod_added"));

    write_text(dir / "drop/readme.txt", "r");
    // A name with brackets and a space, refused by the file name check rather than by extension.
    write_text(dir / "drop/bad name[1].jar", "b");
    const std::vector<std::pair<std::string, std::string>> refusals{
        {"readme.txt", "Выберите существующий .jar файл"},
        {"absent.jar", "Выберите существующий .jar файл"},
        {"bad name[1].jar", "Недопустимое имя файла"},
    };
    for (const auto& [file, message] : refusals)
        EXPECT_EQ(test::value_error_of([&, &file = file] { transfer.import_jar(instance.id, dir / "drop" / file); }),
                  message)
            << file;

    write_text(dir / "drop/late.jar", "late");
    {
        // While the game is marked as running, adding a JAR is refused and nothing is placed. Once
        // the mark is gone, the same call succeeds.
        const auto running = store.mark_running(instance.id);
        EXPECT_EQ(test::value_error_of([&] { transfer.import_jar(instance.id, dir / "drop/late.jar"); }),
                  "Игра этой сборки запущена: закройте её и повторите");
    }
    EXPECT_FALSE(fs::exists(directory / "mods/late.jar"));
    transfer.import_jar(instance.id, dir / "drop/late.jar");
    EXPECT_TRUE(fs::exists(directory / "mods/late.jar"));
}

}  // namespace
}  // namespace korva::instances
