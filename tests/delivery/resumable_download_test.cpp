// Downloads of the file form against a misbehaving file host: dropped connections, ignored and
// refused ranges, damaged bytes, stale stage files and a host that never answers well.

#include <gtest/gtest.h>

#include <atomic>

#include "core/errors.h"
#include "delivery/delivery_fixture.h"
#include "delivery/resumable_download.h"
#include "delivery/stage_area.h"

namespace korva::delivery {
namespace {

using namespace std::chrono_literals;
using test::error_of;
using testing_support::DeliveryTest;

// 300 KiB that differ from block to block, so a misplaced range shows in the digest.
std::string big_content() {
    // Appends "block N;" pieces until there are at least 300 KiB, then trims to exactly 300 * 1024
    // = 307200 bytes; because each piece carries its index, nearby stretches differ, so bytes
    // written at a wrong offset change the SHA-256.
    std::string out;
    for (int i = 0; out.size() < 300 * 1024; ++i) out += "block " + std::to_string(i) + ";";
    return out.substr(0, 300 * 1024);
}

// The full body with status 200, as a server does that knows nothing of ranges.
void answer_whole(httplib::Response& res, const std::string& body) {
    res.status = 200;
    // The provider starts at offset 0 whatever Range the client sent, writes the rest of the body
    // in one call and ends the stream, so a resumed download gets the whole file again under
    // status 200.
    res.set_chunked_content_provider("application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
        if (offset < body.size()) sink.write(body.data() + offset, body.size() - offset);
        sink.done();
        return true;
    });
}

// Fixture around one file, mods/big.jar of release 1.0; the tests seed its stage file, intercept
// its URL and read back which requests reached it and with what Range.
class ResumableDownload : public DeliveryTest {
protected:
    ResumableDownload() : content(big_content()) {}

    void publish() { server.publish("1.0", {{"mods/big.jar", content}}); }
    // The manifest a release of this one file would carry, with its URL, digest and size; the
    // refused-range test takes it to drop the size.
    core::Json manifest() {
        return {{"version", "1.0"},
                {"files",
                 {{{"path", "mods/big.jar"},
                   {"url", server.file_host().url(url_path)},
                   {"sha256", core::sha256_hex(content)},
                   {"size", content.size()}}}}};
    }
    // Only requests for this file's path count, so manifest fetches and other files on the same
    // host do not shift the request counts the tests assert.
    std::vector<test::LoggedRequest> file_requests() {
        std::vector<test::LoggedRequest> out;
        for (const auto& request : server.file_host().requests())
            if (request.path == url_path) out.push_back(request);
        return out;
    }
    // An absent Range header reads as the empty string, so "" in an assertion means a request for
    // the whole file.
    static std::string range_of(const test::LoggedRequest& request) {
        auto it = request.headers.find("Range");
        return it == request.headers.end() ? "" : it->second;
    }
    // Builds the stage path from the same version, path and digest the updater uses, so text
    // written there is found as a partial download of this entry.
    std::filesystem::path stage_file() {
        PackRelease release;
        release.version = "1.0";
        PackFile entry;
        entry.path = "mods/big.jar";
        entry.sha256 = core::sha256_hex(content);
        return game / stage_path(release, entry);
    }

    const std::string content;
    const std::string url_path = test::PackServer::file_path("1.0", "mods/big.jar");
    // Incremented inside intercept handlers, which run on the server's threads rather than the
    // test's.
    std::atomic<int> calls{0};
};

TEST_F(ResumableDownload, DroppedConnectionResumesWithTheRemainingRange) {
    publish();
    const std::string head = content.substr(0, 120 * 1024);
    server.intercept(url_path, [&](const httplib::Request&, httplib::Response& res) {
        // The first call sees 0 and is answered here; from the second on, returning false lets the
        // request through to the published file, as the complete download shows.
        if (calls++ > 0) return false;
        // Declares the full length but sends only the 120 KiB head, then fails the provider, so
        // the client sees a body cut short.
        res.set_content_provider(content.size(), "application/octet-stream",
                                 [head](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset >= head.size()) return false;  // the connection drops
                                     sink.write(head.data() + offset, head.size() - offset);
                                     return true;
                                 });
        return true;
    });
    update();
    EXPECT_EQ(test::read_text(game / "mods/big.jar"), content);
    const auto requests = file_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(range_of(requests[0]), "");
    // The resume offset equals the bytes already kept: 120 * 1024 = 122880, so the second request
    // asks for "bytes=122880-".
    EXPECT_EQ(range_of(requests[1]), "bytes=" + std::to_string(head.size()) + "-");
    // One failed attempt gives exactly one pause, of 1s, before the second.
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>{1s});
    EXPECT_TRUE(logged("Повтор загрузки big.jar: 2/6"));
    EXPECT_EQ(events.front().attempt, 1);
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const auto& e) { return e.attempt == 2; }));
}

TEST_F(ResumableDownload, ServerIgnoringRangeRestartsIntoAnEmptiedStageFile) {
    publish();
    // Seeds a 1000-byte prefix; the server below answers 200 with the whole body, so the updater
    // must empty the stage file before writing, or the result would be 1000 + 307200 bytes.
    test::write_text(stage_file(), content.substr(0, 1000));
    server.intercept(url_path, [&](const httplib::Request&, httplib::Response& res) {
        answer_whole(res, content);
        return true;
    });
    update();
    EXPECT_EQ(test::read_text(game / "mods/big.jar"), content);
    const auto requests = file_requests();
    // The 200 answer itself is used as the fresh start; no second request is made.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(range_of(requests[0]), "bytes=1000-");
}

TEST_F(ResumableDownload, StageFileThatCannotBeAPrefixStartsOver) {
    publish();
    // A stage file as long as the file (or longer) failed its check already; a range past the
    // end would only be refused.
    for (const std::string& stale : {std::string(content.size(), 'x'), content + "tail"}) {
        // Removing the installed file means each pass has something to fetch; `seen` then isolates
        // this pass's requests from the previous ones.
        std::filesystem::remove(game / "mods/big.jar");
        // One stale file is exactly the file's size and the other 4 bytes longer; neither leaves
        // bytes to fetch, so the updater must ask for the whole file rather than send a range past
        // the end.
        test::write_text(stage_file(), stale);
        const std::size_t seen = file_requests().size();
        update();
        EXPECT_EQ(test::read_text(game / "mods/big.jar"), content);
        const auto requests = file_requests();
        ASSERT_EQ(requests.size(), seen + 1);
        EXPECT_EQ(range_of(requests.back()), "");
    }
    // Starting over is not a failed attempt, so no backoff pause is taken.
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(ResumableDownload, RefusedRangeDiscardsTheStageFile) {
    // Without a stated size only the server can say that the stage file is no prefix.
    core::Json document = manifest();
    // With no size in the manifest, the 24-byte stage file gives the updater no way to know it is
    // not a prefix, so a ranged request is sent first.
    document["files"][0].erase("size");
    server.set_manifest(document);
    server.serve(url_path, content);
    test::write_text(stage_file(), "not a prefix of anything");
    server.intercept(url_path, [&](const httplib::Request& req, httplib::Response& res) {
        // Only ranged requests are refused with 416; a plain request falls through to the content
        // served above.
        if (!req.has_header("Range")) return false;
        res.status = 416;
        return true;
    });
    update();
    EXPECT_EQ(test::read_text(game / "mods/big.jar"), content);
    const auto requests = file_requests();
    ASSERT_EQ(requests.size(), 2u);
    // After the 416 the stage file is dropped and the file is asked for whole, with no pause in
    // between.
    EXPECT_EQ(range_of(requests[1]), "");
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(ResumableDownload, DamagedBytesAreDiscardedAndFetchedAgain) {
    publish();
    server.intercept(url_path, [&](const httplib::Request&, httplib::Response& res) {
        if (calls++ > 0) return false;
        // A full-length body of '?' bytes arrives intact but fails the digest check.
        res.set_content(std::string(content.size(), '?'), "application/octet-stream");
        return true;
    });
    update();
    EXPECT_EQ(test::read_text(game / "mods/big.jar"), content);
    const auto requests = file_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(range_of(requests[1]), "");  // the damaged stage file was deleted
}

TEST_F(ResumableDownload, SixFailuresBackOffThenRollBackToThePreviousRelease) {
    // Installs 0.9 first so there is a release to roll back to; kept.jar exists only in 0.9.
    server.publish("0.9", {{"mods/big.jar", "old"}, {"mods/kept.jar", "kept"}});
    update();
    publish();
    server.intercept(url_path, [&](const httplib::Request&, httplib::Response& res) {
        // Every request gets 503, so every attempt fails.
        res.status = 503;
        return true;
    });
    const std::string message = error_of<HttpError>([&] { update(); });
    EXPECT_TRUE(message.starts_with("HTTP Error 503")) << message;
    // The pause doubles from 1s and stops growing at 8s: 1, 2, 4, 8, 8, one pause between each
    // pair of the six attempts.
    EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{1s, 2s, 4s, 8s, 8s}));
    EXPECT_EQ(file_requests().size(), static_cast<std::size_t>(DOWNLOAD_ATTEMPTS));
    // After the last attempt fails, the files and pack.json return to release 0.9 and the stored
    // state records a FAILED network error.
    EXPECT_EQ(test::read_text(game / "mods/big.jar"), "old");
    EXPECT_EQ(test::read_text(game / "mods/kept.jar"), "kept");
    EXPECT_EQ(pack_json()["version"], "0.9");
    InstallSnapshot stored = snapshot();
    EXPECT_EQ(stored.state, InstallState::FAILED);
    EXPECT_EQ(stored.error_kind, "network");
    EXPECT_TRUE(logged("ROLLING_BACK • ошибка установки"));
}

}  // namespace
}  // namespace korva::delivery
