// Part-wise uploads to the control plane: resuming after an interruption, skipping what the
// service already holds, the bounds on what the service may ask for, a file that changes under
// the upload, and sessions the service has lost.

#include <filesystem>
#include <fstream>

#include "control_plane_fixture.h"
#include "core/file_io.h"
#include "services/remote_submissions.h"

namespace korva::services::test {
namespace {

using core::Json;
namespace fs = std::filesystem;

// Part size for the sessions these tests open, and the size unit of most test files, so that files
// of 2, 3 or 4 parts can be built exactly.
constexpr std::int64_t PART = 64 * 1024;

// Builds deterministic bytes of the given length, so a file can be rebuilt for digests and slices;
// a different seed gives different bytes of the same length.
std::string content(std::size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 4093) & 0xff);
    return bytes;
}

class UploadTest : public ControlPlaneTest {
protected:
    // The recovery file maps an upload fingerprint to a stored session; it is the only state that
    // carries over between uploads, because each upload() builds a new repository.
    fs::path recovery_file_ = dir_ / "state" / "uploads.json";
    fs::path file_ = dir_ / "world.zip";
    // Each (done, total) pair reported by the progress callback, in order.
    std::vector<std::pair<std::int64_t, std::int64_t>> progress_;

    RemoteSubmissionRepository repository() { return RemoteSubmissionRepository(client(), recovery_file_); }

    Json upload(const std::string& submission = "s1") {
        return repository().upload(submission, "world", file_, [this](std::int64_t done, std::int64_t total) {
            progress_.emplace_back(done, total);
        });
    }

    // Builds the recovery key of the current file: submission, "world", byte count and SHA-256 of
    // the whole content, so changing a single byte gives a different key.
    std::string fingerprint(const std::string& submission = "s1") {
        const std::string bytes = korva::test::read_text(file_);
        return submission + ":world:" + std::to_string(bytes.size()) + ":" + core::sha256_hex(bytes);
    }

    // An absent recovery file reads as an empty object, which is also what a finished upload
    // leaves behind.
    Json recovery() {
        std::optional<std::string> text = core::read_file(recovery_file_);
        return text ? Json::parse(*text) : Json::object();
    }

    // Lines of the calls since the last look, and the log cleared.
    std::vector<std::string> take_lines() {
        std::vector<std::string> lines = service_.lines();
        service_.clear_log();
        return lines;
    }

    // An upload that fails when the service refuses part `failing`, leaving its session stored.
    void interrupt_at(int failing, const std::string& submission = "s1") {
        // The refusal is set only for this one upload; resetting it afterwards lets the next
        // attempt send every part.
        service_.failing_part = failing;
        auto error = thrown<RemotePublishingError>([&] { upload(submission); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), "PART_FAILED");
        service_.failing_part = 0;
        ASSERT_TRUE(recovery().contains(fingerprint(submission)));
    }
};

// 4*PART+100 bytes make five parts; failing at part 3 leaves parts 1 and 2 sent, which gives the
// two progress reports checked below.
TEST_F(UploadTest, AnInterruptedUploadResumesAtTheFirstMissingPart) {
    const std::int64_t size = 4 * PART + 100;
    korva::test::write_text(file_, content(size));
    interrupt_at(3);
    EXPECT_EQ(take_lines(),
              (std::vector<std::string>{"POST /api/v1/submissions/s1/uploads", "PUT /api/v1/uploads/up-1/parts/1",
                                        "PUT /api/v1/uploads/up-1/parts/2", "PUT /api/v1/uploads/up-1/parts/3"}));
    // Progress is reported only after a part is accepted, so the refused part 3 adds no entry.
    EXPECT_EQ(progress_, (std::vector<std::pair<std::int64_t, std::int64_t>>{{PART, size}, {2 * PART, size}}));
    const Json stored = recovery()[fingerprint()];
    EXPECT_EQ(stored["uploadId"], "up-1");
    EXPECT_EQ(stored["partSize"], PART);

    progress_.clear();
    // The resume asks the service which parts it holds, sends parts 3 to 5 only, and completes
    // under the stored upload id.
    EXPECT_EQ(upload(), Json::parse(R"({"uploadId": "up-1", "complete": true, "parts": 5})"));
    const std::vector<Call> calls = service_.calls();
    EXPECT_EQ(take_lines(),
              (std::vector<std::string>{"GET /api/v1/uploads/up-1", "PUT /api/v1/uploads/up-1/parts/3",
                                        "PUT /api/v1/uploads/up-1/parts/4", "PUT /api/v1/uploads/up-1/parts/5",
                                        "POST /api/v1/uploads/up-1/complete"}));
    // calls[0] is the status GET, so calls[1] to calls[3] are parts 3 to 5 and calls[4] is the
    // completion.
    EXPECT_EQ(calls[1].header("Content-Type"), "application/octet-stream");
    // Each part carries the digest of its own slice; part 3 covers bytes 2*PART up to 3*PART.
    EXPECT_EQ(calls[1].header("X-Part-Sha256"), core::sha256_hex(content(size).substr(2 * PART, PART)));
    // The last part holds only the 100 bytes left after four full parts.
    EXPECT_EQ(calls[3].body.size(), 100u);
    EXPECT_EQ(calls[4].body, "{}");
    // The completion reuses the idempotency key stored with the session when it was opened.
    EXPECT_EQ(calls[4].header("Idempotency-Key"), stored["completionKey"]);
    // Five reports although only three parts are sent, and the last one reports the whole size.
    EXPECT_EQ(progress_.size(), 5u);
    EXPECT_EQ(progress_.back(), std::make_pair(size, size));
    // A completed upload removes its entry from the recovery file.
    EXPECT_EQ(recovery(), Json::object());
}

TEST_F(UploadTest, OnlyPartsHeldWithTheSameDigestAreSkipped) {
    korva::test::write_text(file_, content(4 * PART));
    // Digest of part 1 exactly as the uploader sends it; only an entry carrying this value lets
    // that part be skipped.
    const std::string part1 = core::sha256_hex(content(4 * PART).substr(0, PART));
    interrupt_at(2);
    take_lines();
    // The service's word on its parts: one held as sent, one held with other bytes, and entries
    // that name no part of this file or no part at all.
    const Json parts = Json::parse(R"([{"part_number": 2, "sha256": ")" + std::string(64, '0') +
                                   R"("}, {"part_number": 1.0, "sha256": "x"}, {"part_number": "3"},
        {"part_number": 0, "sha256": "x"}, {"part_number": 9, "sha256": "x"}, {"part_number": -1},
        {"part_number": 18446744073709551615, "sha256": "x"}, "junk", {"sha256": "x"}])");
    // Only the status GET is answered here; part PUTs and the completion go to the scripted
    // service as usual.
    service_.before = [&](const Call& call) -> std::optional<Reply> {
        if (call.method != "GET") return std::nullopt;
        Json all = parts;
        // The one valid entry comes last, after a non-integer number that also names part 1, so
        // the skip cannot depend on the first entry that names a part.
        all.push_back({{"part_number", 1}, {"sha256", part1}});
        return Reply{200, Json{{"parts", all}}.dump()};
    };
    upload();
    // Only part 1 is left out; part 2, held with other bytes, and every malformed or out-of-range
    // entry cause no skip.
    EXPECT_EQ(take_lines(),
              (std::vector<std::string>{"GET /api/v1/uploads/up-1", "PUT /api/v1/uploads/up-1/parts/2",
                                        "PUT /api/v1/uploads/up-1/parts/3", "PUT /api/v1/uploads/up-1/parts/4",
                                        "POST /api/v1/uploads/up-1/complete"}));
}

TEST_F(UploadTest, PartsFollowThePartSizeTheServiceGives) {
    struct Case {
        Json part_size;
        std::int64_t size;
        std::vector<std::size_t> parts;
    };
    // The part size used when the session names none.
    const std::int64_t default_part = 16 * 1024 * 1024;
    const Case cases[] = {
        {PART, PART, {std::size_t(PART)}},
        {PART, PART + 1, {std::size_t(PART), 1}},
        {nullptr, default_part + 1, {std::size_t(default_part), 1}},
        {64 * 1024 * 1024, 3, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part_size.dump() + " " + std::to_string(c.size));
        // A null case stands for a session that gives no partSize at all.
        service_.session = c.part_size.is_null() ? Json::object() : Json{{"partSize", c.part_size}};
        korva::test::write_text(file_, content(c.size));
        upload();
        std::vector<std::size_t> sent;
        // Only PUTs carry part bytes, so their body sizes show how the file was split: for example
        // PART+1 bytes with PART-sized parts become PART and 1.
        for (const Call& call : service_.calls())
            if (call.method == "PUT") sent.push_back(call.body.size());
        EXPECT_EQ(sent, c.parts);
        service_.clear_log();
    }
}

// Every session below is refused right after the POST that opened it, before any part is read or
// sent, and nothing is stored for it.
TEST_F(UploadTest, ASessionOutsideTheBoundsIsRefusedBeforeAnyPartIsRead) {
    const Json sessions[] = {
        {{"partSize", 0}},        {{"partSize", -1}},
        {{"partSize", PART - 1}}, {{"partSize", 64 * 1024 * 1024 + 1}},
        {{"partSize", 100000.5}}, {{"partSize", "65536"}},
        {{"partSize", true}},     {{"partSize", 9223372036854775808u}},
        {{"uploadId", "../x"}},   {{"uploadId", ".."}},
        {{"uploadId", "a/b"}},    {{"uploadId", ""}},
        {{"uploadId", 7}},        {{"uploadId", std::string(129, 'u')}},
    };
    korva::test::write_text(file_, content(3 * PART));
    for (const Json& session : sessions) {
        SCOPED_TRACE(session.dump());
        service_.session = session;
        EXPECT_EQ(message_of<ValueError>([&] { upload(); }), "Invalid upload session");
        EXPECT_EQ(take_lines(), std::vector<std::string>{"POST /api/v1/submissions/s1/uploads"});
        // A refused session must not be stored for a later resume.
        EXPECT_FALSE(recovery().contains(fingerprint()));
    }

    // A part size the service accepts, but more parts than an upload may have.
    service_.session = {{"partSize", PART}};
    { std::ofstream sparse(file_, std::ios::binary | std::ios::trunc); }
    // resize_file extends the empty file without writing data, so 10,001 parts of PART size can be
    // tested without building that content in memory.
    fs::resize_file(file_, 10'001 * PART);
    // Called without a progress callback, because no part is expected to be sent.
    EXPECT_EQ(message_of<ValueError>([&] { repository().upload("s1", "world", file_); }), "Invalid upload session");
    EXPECT_EQ(take_lines(), std::vector<std::string>{"POST /api/v1/submissions/s1/uploads"});
}

// Each change runs during the first progress report, that is after part 1 has been accepted, so
// the upload has already started when the file changes.
TEST_F(UploadTest, AFileThatChangesWhileItIsSentIsNeverCompleted) {
    struct Case {
        std::string name;
        std::function<void()> change;
        std::string message;
    };
    const Case cases[] = {
        {"rewritten",
         [&] {
             // Overwrites seven bytes inside part 3 while the size stays the same, so only a
             // digest comparison can notice the change.
             std::fstream file(file_, std::ios::binary | std::ios::in | std::ios::out);
             file.seekp(2 * PART + 5);
             file.write("changed", 7);
         },
         "File changed during upload"},
        {"grown",
         [&] {
             // Appends four bytes, so the size grows past what the session was opened for.
             std::ofstream file(file_, std::ios::binary | std::ios::app);
             file.write("more", 4);
         },
         "File changed during upload"},
        {"shrunk", [&] { fs::resize_file(file_, PART + PART / 2); }, "File changed while it was read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korva::test::write_text(file_, content(3 * PART));
        bool changed = false;
        // The flag makes the change happen once, even though progress is reported after each part.
        auto change_once = [&](std::int64_t, std::int64_t) {
            if (!changed) c.change();
            changed = true;
        };
        // Each case uses its own submission, so no session stored by an earlier case can be
        // resumed.
        EXPECT_EQ(message_of<IntegrityError>([&] { repository().upload("s-" + c.name, "world", file_, change_once); }),
                  c.message);
        // No completion may be sent for a file that changed.
        for (const std::string& line : take_lines()) EXPECT_EQ(line.find("/complete"), std::string::npos) << line;
    }
}

TEST_F(UploadTest, AFileChangedBetweenAttemptsOpensANewUpload) {
    korva::test::write_text(file_, content(3 * PART));
    interrupt_at(2);
    take_lines();
    // Same size, other bytes: the fingerprint changes, so the stored session is not matched and a
    // second upload is opened.
    korva::test::write_text(file_, content(3 * PART, 2));
    EXPECT_EQ(upload()["uploadId"], "up-2");
    EXPECT_EQ(take_lines().front(), "POST /api/v1/submissions/s1/uploads");
}

// Each case stores a session by failing at part 3 of a three-part file, then has the service
// reject that session at one stage; the uploader must start over once with a new session and
// finish.
TEST_F(UploadTest, AStoredSessionTheServiceNoLongerKnowsGivesWayToAFreshUploadOnce) {
    struct Case {
        std::string stage;  // the call on the stored session that the service answers with `reply`
        Reply reply;
    };
    const Case cases[] = {
        {"status", {404, R"({"code":"UPLOAD_NOT_FOUND","message":"Upload not found"})"}},
        {"part", {410, ""}},
        {"complete", {409, R"({"code":"UPLOAD_ALREADY_COMPLETED","message":"Already completed"})"}},
        {"status", {400, R"({"code":"UPLOAD_EXPIRED"})"}},
    };
    korva::test::write_text(file_, content(2 * PART + 1));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage + " " + std::to_string(c.reply.status));
        // A new submission per case gives each stored session its own fingerprint, so the cases do
        // not share recovery entries.
        const std::string submission = "s" + std::to_string(++n);
        interrupt_at(3, submission);
        const std::string lost = recovery()[fingerprint(submission)]["uploadId"];
        take_lines();
        // Only calls on the lost session's id are intercepted; calls on the fresh upload reach the
        // scripted service.
        service_.before = [&](const Call& call) -> std::optional<Reply> {
            const std::string prefix = "/api/v1/uploads/" + lost;
            // rfind with position 0 is a prefix test: it matches any part PUT of the lost upload.
            const bool hit = (c.stage == "status" && call.target == prefix) ||
                             (c.stage == "part" && call.target.rfind(prefix + "/parts/", 0) == 0) ||
                             (c.stage == "complete" && call.target == prefix + "/complete");
            return hit ? std::optional<Reply>(c.reply) : std::nullopt;
        };
        const Json result = upload(submission);
        const std::string fresh = result["uploadId"];
        EXPECT_NE(fresh, lost);
        const std::vector<std::string> lines = take_lines();
        const std::vector<std::string> tail = {
            "POST /api/v1/submissions/" + submission + "/uploads", "PUT /api/v1/uploads/" + fresh + "/parts/1",
            "PUT /api/v1/uploads/" + fresh + "/parts/2", "PUT /api/v1/uploads/" + fresh + "/parts/3",
            "POST /api/v1/uploads/" + fresh + "/complete"};
        // The calls made on the lost session come before these, so only the tail is compared.
        ASSERT_GE(lines.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - tail.size(), lines.end()), tail);
        // Both the lost and the fresh session are gone from the recovery file.
        EXPECT_EQ(recovery(), Json::object());
        service_.before = nullptr;
    }

    // Once only: when the fresh upload is lost as well, the failure is the caller's.
    interrupt_at(2, "again");
    take_lines();
    service_.before = [&](const Call& call) -> std::optional<Reply> {
        // Every call on any upload id is answered as gone, so the fresh upload opened after the
        // lost one fails as well.
        if (call.target.rfind("/api/v1/uploads/", 0) == 0) return service_.gone;
        return std::nullopt;
    };
    auto error = thrown<RemotePublishingError>([&] { upload("again"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), "UPLOAD_NOT_FOUND");
    const std::vector<std::string> lines = take_lines();
    // Exactly one fresh POST shows the uploader retries only once before passing the error on.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "POST /api/v1/submissions/again/uploads"), 1);
}

TEST_F(UploadTest, ACompletionWhoseAnswerWasLostIsRepeatedWithTheSameKey) {
    korva::test::write_text(file_, content(2 * PART));
    service_.before = [](const Call& call) -> std::optional<Reply> {
        // Only the completion answers 503; all parts are accepted, so the second attempt has
        // nothing left to send.
        if (call.target.size() > 9 && call.target.substr(call.target.size() - 9) == "/complete") return Reply{503, ""};
        return std::nullopt;
    };
    EXPECT_EQ(thrown<RemotePublishingError>([&] { upload(); })->status(), 503);
    const std::vector<Call> first = service_.calls();
    service_.clear_log();
    service_.before = nullptr;

    upload();
    const std::vector<Call> second = service_.calls();
    // The resume finds every part held, so it goes from the status GET straight to the completion.
    EXPECT_EQ(take_lines(),
              (std::vector<std::string>{"GET /api/v1/uploads/up-1", "POST /api/v1/uploads/up-1/complete"}));
    EXPECT_EQ(second.back().header("Idempotency-Key"), first.back().header("Idempotency-Key"));
    // first.front() is the POST that opened the session and first.back() is the completion; each
    // has its own key.
    EXPECT_NE(first.front().header("Idempotency-Key"), first.back().header("Idempotency-Key"));
}

TEST_F(UploadTest, AnUnusableRecoveryFileCountsAsEmpty) {
    korva::test::write_text(file_, content(PART));
    // Unparseable text, a non-object, an entry that is not an object, and an entry whose upload id
    // fails the same checks as a session from the service.
    for (const std::string& text : {std::string("not json"), std::string("[1]"), R"({")" + fingerprint() + R"(": 5})",
                                    R"({")" + fingerprint() + R"(": {"uploadId": "../x"}})"}) {
        SCOPED_TRACE(text);
        korva::test::write_text(recovery_file_, text);
        EXPECT_EQ(upload()["complete"], true);
        // Each unusable file leads to a fresh POST rather than a resume.
        EXPECT_EQ(take_lines().front(), "POST /api/v1/submissions/s1/uploads");
        // A completed upload leaves an empty recovery object in place of the unusable file.
        EXPECT_EQ(recovery(), Json::object());
    }
}

}  // namespace
}  // namespace korva::services::test
