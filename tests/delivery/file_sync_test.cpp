// The file form end to end: first install, no-op runs, repair, release changes, preserved and
// unsized entries, letter-case renames, and the player's own files.

#include <gtest/gtest.h>

#include "core/errors.h"
#include "delivery/delivery_fixture.h"

namespace korva::delivery {
namespace {

using core::Json;
using test::error_of;
using testing_support::DeliveryTest;

// The common updater fixture, named for this file's tests.
class FileSync : public DeliveryTest {};

// The first release: three managed files and the version marker. Their contents are 7, 6, 9 and 3
// bytes long, 25 in all, which the progress test expects.
const std::vector<test::PackEntry> FIRST = {
    {"mods/alpha.jar", "alpha 1"},
    {"mods/beta.jar", "beta 1"},
    {"config/gamma.toml", "gamma = 1"},
    {"korva-rc-version.txt", "1.0"},
};

TEST_F(FileSync, InstallsRunsWithOneRequestWhenCurrentAndRepairs) {
    add_player_files();
    server.publish("1.0", FIRST, {{"minecraft", "1.21.1"}, {"loader", "neoforge"}, {"displayName", "Ривет"}});
    // Letting the file host keep one connection for up to 100 requests makes it possible to check
    // that downloads reuse it.
    server.file_host().server().set_keep_alive_max_count(100);

    std::optional<PackRelease> release = update();
    ASSERT_TRUE(release);
    // Every file came over one connection.
    const auto downloads = server.file_host().requests();
    // One request for each file, none repeated.
    ASSERT_EQ(downloads.size(), FIRST.size());
    // The same client port on every request means they all came over one TCP connection.
    for (const auto& request : downloads) EXPECT_EQ(request.remote_port, downloads.front().remote_port);
    EXPECT_EQ(release->version, "1.0");
    for (const auto& entry : FIRST) EXPECT_EQ(test::read_text(game / entry.path), entry.content) << entry.path;
    expect_player_files();
    Json state = pack_json();
    EXPECT_EQ(state["format"], 3);
    EXPECT_EQ(state["version"], "1.0");
    EXPECT_EQ(state["display_name"], "Ривет");
    // Four entries: the version marker is a managed file too.
    EXPECT_EQ(state["managed_files"].size(), 4u);
    EXPECT_EQ(state["managed_files"].begin().key(), "mods/alpha.jar");  // manifest order
    EXPECT_EQ(snapshot().state, InstallState::READY);
    EXPECT_TRUE(logged("COMPLETE • скачано 4 • удалено 0"));

    // Nothing changed: the manifest is the only request.
    const std::size_t before = server.request_count();
    // The release is already installed, so the manifest is the only request.
    update();
    EXPECT_EQ(server.request_count(), before + 1);
    EXPECT_EQ(snapshot().state, InstallState::READY);

    // A deleted and a changed file are found and put back; the player's jar is an extra.
    std::filesystem::remove(game / "mods/alpha.jar");
    // "gamma = 2" is the same length as the original, so only the content differs.
    test::write_text(game / "config/gamma.toml", "gamma = 2");
    // The audit compares the disk with the recorded inventory and changes nothing. own.jar is
    // reported as an extra under mods.
    AuditReport audit = updater().audit_managed_files();
    EXPECT_EQ(audit.missing, std::vector<std::string>{"mods/alpha.jar"});
    EXPECT_EQ(audit.changed, std::vector<std::string>{"config/gamma.toml"});
    EXPECT_EQ(audit.extras, std::vector<std::string>{"mods/own.jar"});
    EXPECT_TRUE(logged("Обнаружены пользовательские моды (сохранены): 1"));

    RepairResult repaired = updater().repair(server.manifest_url());
    // 4 matches the managed files and 2 the files restored. 7 + 9 are the lengths of the restored
    // "alpha 1" and "gamma = 1".
    EXPECT_EQ(repaired, (RepairResult{4, 2, 7 + 9}));
    EXPECT_EQ(test::read_text(game / "mods/alpha.jar"), "alpha 1");
    EXPECT_EQ(test::read_text(game / "config/gamma.toml"), "gamma = 1");
    expect_player_files();
}

TEST_F(FileSync, AFileChangedSinceItsCheckIsFoundWhateverItsSizeAndTimeSay) {
    server.publish("1.0", FIRST);
    ASSERT_TRUE(update());
    // Rewritten with a content of the same size, its modification time set back.
    const std::filesystem::path beta = game / "mods/beta.jar";
    const auto modified = std::filesystem::last_write_time(beta);
    test::write_text(beta, "beta X");
    // Same 6-byte size and the old modification time, so only hashing can notice the change.
    std::filesystem::last_write_time(beta, modified);
    const std::size_t before = server.file_host().request_count();
    update();
    // One file request: only beta.jar is fetched again.
    EXPECT_EQ(server.file_host().request_count(), before + 1);
    EXPECT_EQ(test::read_text(beta), "beta 1");

    // A damaged record of checked files costs a hashing of each, and no download.
    test::write_text(game / ".korva-launcher/pack-files.json", "{damaged");
    update();
    EXPECT_EQ(server.file_host().request_count(), before + 1);
    EXPECT_EQ(snapshot().state, InstallState::READY);
    EXPECT_EQ(test::read_text(beta), "beta 1");
}

TEST_F(FileSync, ProgressReachesCallbacksAndLogCarriesTheOperation) {
    server.publish("1.0", FIRST);
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    // Built by hand instead of through updater(), to pass a progress callback and a separate
    // instance id.
    ModpackUpdater updater(
        game, [this](const std::string& line) { log.push_back(line); },
        [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); },
        [this](const DownloadProgress& event) { events.push_back(event); }, "world-7", options());
    updater.update_if_needed(server.manifest_url());

    // Every log line starts with the operation id in brackets, followed by a space.
    for (const std::string& line : log) EXPECT_TRUE(line.starts_with("[" + updater.operation_id() + "] ")) << line;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().phase, "downloading");
    EXPECT_EQ(events.front().current_file, "mods/alpha.jar");
    EXPECT_EQ(events.front().instance_id, "world-7");
    EXPECT_EQ(events.back().phase, "ready");
    // 7 + 6 + 9 + 3 = 25, the sum of the four contents.
    EXPECT_EQ(events.back().bytes_done, 7 + 6 + 9 + 3);
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{25}, std::int64_t{25}));
    EXPECT_EQ(updater.delivery_snapshot().bytes_total, 25);
}

TEST_F(FileSync, ReleaseChangesReplaceRemoveAndKeepPreservedAndUnsizedFiles) {
    add_player_files();
    // keep.cfg is managed in 1.0. In 2.0 it is marked preserve, so the player's later edit must
    // survive.
    server.publish("1.0", {{"mods/alpha.jar", "alpha 1"}, {"mods/old.jar", "old"}, {"config/keep.cfg", "mine now"}});
    update();
    test::write_text(game / "config/keep.cfg", "edited by the player");

    // old.jar is left out of 2.0 and must be removed. The false fourth field publishes unsized.jar
    // without a size.
    server.publish("2.0", {{"mods/alpha.jar", "alpha 2"},
                           {"config/keep.cfg", "server default", "preserve"},
                           {"mods/unsized.jar", "no size stated", "required", false}});
    update();
    EXPECT_EQ(test::read_text(game / "mods/alpha.jar"), "alpha 2");
    EXPECT_FALSE(std::filesystem::exists(game / "mods/old.jar"));
    EXPECT_EQ(test::read_text(game / "config/keep.cfg"), "edited by the player");
    EXPECT_EQ(test::read_text(game / "mods/unsized.jar"), "no size stated");
    expect_player_files();
    Json state = pack_json();
    // Two managed files, alpha and unsized. keep.cfg now sits under preserved_files.
    EXPECT_EQ(state["managed_files"].size(), 2u);
    EXPECT_EQ(state["preserved_files"], Json::array({"config/keep.cfg"}));
    // Two downloads (alpha 2 and unsized) and one removal (old.jar).
    EXPECT_TRUE(logged("COMPLETE • скачано 2 • удалено 1"));

    // An entry without a stated size is compared by its digest, not fetched on every run.
    const std::size_t before = server.request_count();
    update();
    EXPECT_EQ(server.request_count(), before + 1);
}

TEST_F(FileSync, FilesOnTheManifestHostAreDownloadable) {
    // The file's URL points at the manifest's own host. Its size of 22 is the length of "from the
    // manifest host".
    const Json document = {{"version", "1.0"},
                           {"files",
                            {{{"path", "mods/own-host.jar"},
                              {"url", server.manifest_host().url("/files/own-host.jar")},
                              {"sha256", core::sha256_hex("from the manifest host")},
                              {"size", 22}}}}};
    server.manifest_host().serve("/files/own-host.jar", "from the manifest host");
    server.set_manifest(document);
    update();
    EXPECT_EQ(test::read_text(game / "mods/own-host.jar"), "from the manifest host");
}

TEST_F(FileSync, LetterCaseRenameNeverBlocksRecovery) {
    server.publish("1.0", {{"mods/Shader.jar", "shader 1"}});
    update();
    // The player's file where the new release needs a directory makes the swap fail after the
    // journal is written, so the rollback runs over the renamed path.
    test::write_text(game / "mods/extra", "a file, not a directory");
    // 2.0 renames Shader.jar to shader.jar and needs mods/extra as a directory. The player's file
    // at that path makes the swap fail.
    server.publish("2.0", {{"mods/shader.jar", "shader 2"}, {"mods/extra/inner.jar", "inner"}});
    EXPECT_EQ(error_of([&] { update(); }), "Unsafe reparse point/non-directory in I/O path");
    // The rollback finished and removed its journal.
    EXPECT_FALSE(std::filesystem::exists(game / ".korva-launcher/update-transaction.json"));
    EXPECT_EQ(test::read_text(game / "mods/Shader.jar"), "shader 1");
    EXPECT_EQ(pack_json()["version"], "1.0");
    // The failed update is recorded, while the 1.0 files and state stay as they were.
    EXPECT_EQ(snapshot().state, InstallState::FAILED);

    // With the obstacle gone, the same update succeeds.
    std::filesystem::remove(game / "mods/extra");
    update();
    EXPECT_EQ(test::read_text(game / "mods/shader.jar"), "shader 2");
    EXPECT_EQ(pack_json()["managed_files"].size(), 2u);
    // This disk tells the spellings apart: the old one is gone, not loaded beside the new one.
    EXPECT_FALSE(std::filesystem::exists(game / "mods/Shader.jar"));
    // The old spelling is removed by the cleaning phase.
    EXPECT_TRUE(logged("CLEANING • mods/Shader.jar"));
}

TEST_F(FileSync, HostileManifestsAreRefusedAndChangeNothing) {
    add_player_files();
    server.publish("1.0", FIRST);
    update();
    const auto installed = game_files();
    const std::string sha = core::sha256_hex("x");
    // An entry on the trusted file host with a fixed digest. extra adds or replaces fields, such
    // as size or url.
    auto entry = [&](const std::string& path, Json extra = Json::object()) {
        Json out = {{"path", path}, {"url", server.file_host().url("/f/x")}, {"sha256", sha}};
        out.update(extra);
        return out;
    };
    // The backslash path is reported with forward slashes. A.jar and a.jar clash when case is
    // ignored. 1073741825 is 2^30 + 1 bytes.
    const struct {
        Json files;
        const char* message;
    } cases[] = {
        {Json::array({entry("mods/../../evil.jar")}), "Опасный путь в архиве: mods/../../evil.jar"},
        {Json::array({entry("C:/evil.jar")}), "Опасный путь в архиве: C:/evil.jar"},
        {Json::array({entry("mods\\..\\..\\evil.jar")}), "Опасный путь в архиве: mods/../../evil.jar"},
        {Json::array({entry("saves/World/level.dat")}), "Недопустимый путь файла: saves/World/level.dat"},
        {Json::array({entry("mods/A.jar"), entry("mods/a.jar")}), "Повторяющийся путь в manifest: mods/a.jar"},
        {Json::array({entry("mods/big.jar", {{"size", 1073741825}})}), "Некорректный размер файла: mods/big.jar"},
        {Json::array({entry("mods/x.jar", {{"url", "https://elsewhere.example/x.jar"}})}),
         "Недоверенный сервер загрузки: elsewhere.example"},
    };
    for (const auto& c : cases) {
        server.set_manifest({{"version", "2.0"}, {"files", c.files}});
        // error_of<ValueError> requires a ValueError with this exact text.
        EXPECT_EQ(error_of<ValueError>([&] { update(); }), c.message);
        EXPECT_EQ(game_files(), installed) << c.message;
        EXPECT_EQ(pack_json()["version"], "1.0");
        // The installed release still passes the offline rule.
        EXPECT_EQ(snapshot().state, InstallState::READY);
    }
}

TEST_F(FileSync, InvalidPackStateFailsWithItsMessageAndNoBusyState) {
    server.publish("1.0", FIRST);
    const struct {
        const char* state;
        const char* message;
    } cases[] = {
        {"[]", "Invalid pack state"},
        {R"({"managed_files": []})", "Invalid managed inventory"},
        {R"({"managed_files": {"saves/x": "ab"}})", "Path is outside managed roots"},
        {R"({"optional_catalog": [1]})", "Invalid optional inventory"},
        {R"({"optional_mods": ["mods/x.jar"]})", "Invalid optional mod filename"},
    };
    // Each case overwrites pack.json before updating. The failure and its message must be stored
    // in the snapshot, and alpha.jar must never be installed.
    for (const auto& c : cases) {
        test::write_text(game / ".korva-launcher/pack.json", c.state);
        EXPECT_EQ(error_of([&] { update(); }), c.message);
        InstallSnapshot stored = snapshot();
        EXPECT_EQ(stored.state, InstallState::FAILED) << c.state;
        EXPECT_EQ(stored.error, c.message);
        EXPECT_FALSE(std::filesystem::exists(game / "mods/alpha.jar"));
    }
}

}  // namespace
}  // namespace korva::delivery
