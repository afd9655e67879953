// The release check and download against update hosts on the TLS bench, pinned to loopback.

#include "selfupdate/self_updater.h"

#include <fstream>
#include <sstream>

#include "core/transport_options.h"
#include "release_fixture.h"
#include "selfupdate/packaged.h"
#include "selfupdate/watermark.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "support/tls_bench.h"

namespace korva::selfupdate {
namespace {

using core::Json;
using test::error_of;
using test::value_error_of;
namespace fs = std::filesystem;

// Drives SelfUpdater's check and download, and the startup check, against two bench hosts with the
// process-wide default transport pointed at the bench for each test. The service host answers the
// manifest path with whatever answer_ holds when the request arrives, so a case sets answer_ and
// then calls check(). offered() builds a signed release and serves its file on the service host,
// so download() has something to fetch. Outcomes are read back from the updates directory, both
// the watermark file and the release-* operation folders that operations() lists. SetUp empties
// that directory because it outlives a single test in the same process.
const std::string CONTENT = "new launcher executable";
// The same path is served on both hosts, and the fallback test expects the site host to be asked
// exactly this path.
const std::string MANIFEST_PATH = "/api/launcher/update";

class UpdateServiceTest : public SignedReleaseTest {
protected:
    test::TlsBench bench_;
    // add_host hands back a reference into bench_, and members are built in declaration order, so
    // these references must stay declared below bench_.
    test::TlsHost& api_ = bench_.add_host("api.korva.example");
    test::TlsHost& site_ = bench_.add_host("korva.example");
    std::string answer_;  // what api.korva.example answers for the manifest

    // The bench is stopped before the default transport is reset, so no later test in this process
    // inherits a transport aimed at hosts that no longer exist.
    ~UpdateServiceTest() override {
        bench_.stop();
        core::set_default_transport({});
    }

    void SetUp() override {
        SignedReleaseTest::SetUp();
        fs::remove_all(updates());  // left by an earlier test of this process
        // Every SelfUpdater in this file is built without a transport, so this default is the only
        // thing that routes its requests to the bench.
        core::set_default_transport(bench_.transport());
        // The handler captures this and reads answer_ on each request, so changing answer_ between
        // calls changes the reply without registering the route again.
        api_.server().Get(MANIFEST_PATH, [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(answer_, "application/json");
        });
    }

    fs::path updates() const { return updates_dir(); }
    // Only names with the "release-" prefix count, because rfind at position 0 is a prefix test,
    // so the watermark file is ignored. A missing directory yields an empty list rather than a
    // throw.
    std::vector<fs::path> operations() const {
        std::vector<fs::path> found;
        if (fs::exists(updates()))
            for (const auto& entry : fs::directory_iterator(updates()))
                if (entry.path().filename().string().rfind("release-", 0) == 0) found.push_back(entry.path());
        return found;
    }

    // A signed release of `version` whose file the service host serves as `served`.
    LauncherRelease offered(const std::string& version, const std::string& served = CONTENT) {
        // The payload always describes CONTENT while the host may serve different bytes, which is
        // how the download cases produce a mismatch.
        const Json payload = release_payload(version, CONTENT);
        // Served at a path that contains the version, so each version offered gets its own route.
        api_.serve("/releases/KORVA-Launcher-" + version + ".exe", served);
        return release_from_payload(payload, signed_release(payload));
    }
};

TEST_F(UpdateServiceTest, RefusedServiceHostFallsBackToSiteWithSameQuery) {
    // With the service host refused, check() has to fall back to the site host. Exactly one
    // request may reach the site host, and it must carry the same headers.
    api_.stop();
    const Json envelope = signed_release(release_payload("1.2.0"));
    site_.serve(MANIFEST_PATH, envelope.dump(), "application/json");

    const std::optional<LauncherRelease> release = SelfUpdater().check();
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, "1.2.0");
    EXPECT_EQ(release->envelope, envelope);
    // A successful check already records the accepted envelope as the watermark, with no download
    // needed.
    EXPECT_EQ(Json::parse(test::read_text(updates() / WATERMARK_FILE)), envelope);
    const auto log = site_.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].headers.find("Accept")->second, "application/json");
    EXPECT_EQ(log[0].headers.find("User-Agent")->second, "KORVA-Launcher/0.1.0");
}

TEST_F(UpdateServiceTest, OversizedManifestFailsWithoutAskingSecondHost) {
    // One byte over MAX_MANIFEST_BYTES. The site host has an answer ready, so a request count of
    // zero shows that an oversized answer is a hard failure and not a reason to fall back, unlike
    // a refused connection.
    answer_ = std::string(MAX_MANIFEST_BYTES + 1, ' ');
    site_.serve(MANIFEST_PATH, "{}", "application/json");
    EXPECT_EQ(value_error_of([] { SelfUpdater().check(); }), "Манифест обновления слишком большой");
    EXPECT_EQ(site_.request_count(), 0u);
}

TEST_F(UpdateServiceTest, WhatEachAnswerMakesOfTheCheck) {
    Json withdrawn_signed = release_payload("1.2.0");
    withdrawn_signed["available"] = false;
    Json for_mac = release_payload("1.5.0");
    // Always picks the platform the test is not running on.
    for_mac["platform"] = app::platform_id() == "macos" ? "windows" : "macos";
    Json unsigned_newer = release_payload("1.2.0");
    // An upper-case digest. The loop below expects any release that is found to come back with its
    // digest lower-cased.
    unsigned_newer["sha256"] = std::string(64, 'A');
    struct Case {
        const char* name;
        std::string answer;
        std::string expected;  // an error, "none", or the version of the release found
    };
    // Each answer becomes the manifest in turn. expected is matched as a substring of either the
    // version found or the exception text, so "JSON" matches any parse error that names JSON.
    const Case cases[] = {
        {"withdrawn, with a signature never checked", R"({"available": false, "schema": 2, "signature": "x"})", "none"},
        {"withdrawn inside a signed envelope", signed_release(withdrawn_signed).dump(), "none"},
        {"unsigned and newer", unsigned_newer.dump(), "1.2.0"},
        {"unsigned and older", release_payload("0.0.9").dump(), "none"},
        {"signed for another system", signed_release(for_mac).dump(), "Обновление не подходит этой системе"},
        {"signed by an unknown key", test::ReleaseSigner().sign(release_payload("1.2.0")).dump(),
         "Нет доверенного ключа подписи обновления"},
        {"JSON null", "null", "Пустой манифест обновления"},
        {"not an object", "[1]", "Некорректный манифест обновления"},
        {"not JSON", "<html>", "JSON"},
        {"a foreign download address",
         [] {
             Json p = release_payload("1.2.0");
             // The URL points at a host other than the service host, so the unsigned release is
             // refused for its address.
             p["url"] = "https://cdn.korva.example/a.exe";
             return p.dump();
         }(),
         "Недоверенный адрес обновления"},
    };
    for (const Case& c : cases) {
        answer_ = c.answer;
        std::string result;
        try {
            const std::optional<LauncherRelease> release = SelfUpdater().check();
            result = release ? release->version : "none";
            if (release) {
                EXPECT_EQ(release->sha256, std::string(64, 'a')) << c.name;  // lower-cased
                // Only unsigned answers reach this point, and an unsigned release carries no
                // envelope.
                EXPECT_FALSE(release->envelope) << c.name;
            }
        } catch (const std::exception& e) {
            result = e.what();
        }
        EXPECT_NE(result.find(c.expected), std::string::npos) << c.name << ": " << result;
    }
    // No case may leave a watermark: unsigned releases, withdrawn ones and errors all leave the
    // file unwritten.
    EXPECT_FALSE(fs::exists(updates() / WATERMARK_FILE));
}

TEST_F(UpdateServiceTest, StartupCheckOnlyTellsAndNeverFails) {
    std::vector<std::string> said;
    auto progress = [&](const std::string& text, int done, int total) {
        said.push_back(text + " " + std::to_string(done) + "/" + std::to_string(total));
    };
    answer_ = signed_release(release_payload("1.2.0")).dump();
    // A build that is not packaged returns false and never calls progress.
    EXPECT_FALSE(try_startup_update(progress));
    EXPECT_TRUE(said.empty()) << "a build that is not packaged checks nothing";

    // From here the build counts as packaged and the test signer is trusted.
    test::trust_release_signer(/*packaged=*/true);
    // It still returns false even though a release is found. The release is only recorded for
    // startup_release, and no operation folder is started.
    EXPECT_FALSE(try_startup_update(progress));
    ASSERT_TRUE(startup_release());
    EXPECT_EQ(startup_release()->version, "1.2.0");
    EXPECT_TRUE(operations().empty());

    Json for_mac = release_payload("1.5.0");
    for_mac["platform"] = app::platform_id() == "macos" ? "windows" : "macos";
    answer_ = signed_release(for_mac).dump();
    // The platform mismatch is swallowed and clears startup_release, and progress is told that
    // checking is unavailable.
    EXPECT_FALSE(try_startup_update(progress));
    EXPECT_FALSE(startup_release());
    // Each check reports 0/0 when it starts and 1/1 with its outcome, once for the release found
    // and once for the failed check.
    EXPECT_EQ(said, (std::vector<std::string>{"Проверка новой версии… 0/0", "Новая версия доступна на сайте 1/1",
                                              "Проверка новой версии… 0/0",
                                              "Проверка обновлений недоступна — продолжаю запуск 1/1"}));
}

TEST_F(UpdateServiceTest, ReleaseAlreadyRunningIsNoUpdate) {
    test::trust_release_signer(/*packaged=*/true);
    // The offered payload describes the exact bytes of the running executable, so the newer
    // version number alone does not make it an update.
    std::ifstream in(running_executable(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    answer_ = signed_release(release_payload("9.0.0", bytes.str())).dump();
    EXPECT_FALSE(SelfUpdater().check());
}

TEST_F(UpdateServiceTest, DownloadLeavesVerifiedFileItsEnvelopeAndWatermark) {
    const LauncherRelease release = offered("1.2.0");
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    const fs::path file = SelfUpdater().download(
        release, [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); });

    EXPECT_EQ(file.filename(), download_file_name("1.2.0"));
    // The file sits in its own operation folder, one level below updates().
    EXPECT_EQ(file.parent_path().parent_path(), updates());
    EXPECT_EQ(test::read_text(file), CONTENT);
    // The envelope is kept next to the file, and the same envelope becomes the watermark.
    EXPECT_EQ(Json::parse(test::read_text(file.parent_path() / "manifest.json")), *release.envelope);
    EXPECT_EQ(Json::parse(test::read_text(updates() / WATERMARK_FILE)), *release.envelope);
    // The partial download file must be gone once the download has been verified.
    EXPECT_FALSE(fs::exists(file.parent_path() / "payload.part"));
    ASSERT_FALSE(progress.empty());
    // The last report is (size, size), with the byte count equal to the length of CONTENT.
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t(CONTENT.size()), std::int64_t(CONTENT.size())));
}

TEST_F(UpdateServiceTest, FailedDownloadsLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::string served;
        std::string expected;
    };
    const Case cases[] = {
        {"one byte short in its Content-Length", CONTENT.substr(0, CONTENT.size() - 1),
         "Обновление лаунчера слишком большое"},
        {"one byte long", CONTENT + "!", "Обновление лаунчера слишком большое"},
        {"other bytes of the same length", std::string(CONTENT.size(), 'x'), "Контрольная сумма обновления не совпала"},
    };
    int version = 0;
    for (const Case& c : cases) {
        // A fresh version for each case gives each one its own served path.
        const LauncherRelease release = offered("1.2." + std::to_string(++version), c.served);
        bool wrote = false;
        EXPECT_EQ(value_error_of([&] { SelfUpdater().download(release, [&](auto, auto) { wrote = true; }); }),
                  c.expected)
            << c.name;
        // A failure removes its own operation folder.
        EXPECT_TRUE(operations().empty()) << c.name;
        // A short body never reaches the progress callback.
        if (c.served.size() < CONTENT.size()) {
            EXPECT_FALSE(wrote) << c.name;
        }
    }

    LauncherRelease unsigned_release = offered("1.3.0");
    // Dropping the envelope leaves the release unsigned, and download refuses it before creating
    // any folder.
    unsigned_release.envelope.reset();
    EXPECT_EQ(value_error_of([&] { SelfUpdater().download(unsigned_release); }),
              "Обновление не подписано поддерживаемым ключом");
    EXPECT_TRUE(operations().empty());
}

TEST_F(UpdateServiceTest, DownloadClearsAbandonedOperationFoldersOnly) {
    // These empty folders, together with release-crashed, which holds only a partial file, are
    // expected to be removed.
    for (int i = 0; i < 120; ++i) fs::create_directories(updates() / ("release-empty" + std::to_string(i)));
    test::write_text(updates() / "release-crashed/payload.part", "half");
    // A folder with a job file and a folder with a finished download are both kept.
    test::write_text(updates() / "release-job/job.json", R"({"state": "prepared"})");
    test::write_text(updates() / "release-kept/KORVA-Launcher-1.1.0.AppImage", "downloaded earlier");
    fs::create_directories(updates() / "release-elsewhere");
    // The link is kept while the empty directory it points to is removed like the other empty
    // folders, so the cleanup does not treat the link as its target.
    fs::create_directory_symlink(updates() / "release-elsewhere", updates() / "release-link");

    const fs::path file = SelfUpdater().download(offered("1.2.0"));
    std::vector<std::string> left;
    for (const fs::path& operation : operations()) left.push_back(operation.filename().string());
    std::vector<std::string> kept{"release-job", "release-kept", "release-link",
                                  file.parent_path().filename().string()};
    std::sort(left.begin(), left.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}

TEST(ProgressPercent, CountsPastThirtyTwoBits) {
    const std::int64_t mib = 1024 * 1024;
    // 30 MiB times 100 is 3,145,728,000, which is more than a signed 32-bit value can hold, yet
    // the result must still be 15. A total of zero yields 0 instead of dividing by it.
    EXPECT_EQ(progress_percent(30 * mib, 200 * mib), 15);
    EXPECT_EQ(progress_percent(200 * mib, 200 * mib), 100);
    EXPECT_EQ(progress_percent(5, 0), 0);
}

}  // namespace
}  // namespace korva::selfupdate
