#include "core/limits.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

#include "core/errors.h"
#include "core/hasher.h"
#include "core_test_helpers.h"
#include "support/temp_dir.h"

namespace korva::core {
namespace {

namespace fs = std::filesystem;
using test_helpers::expect_error;

// Hands out its bytes in blocks of at most `block`, optionally slowly, and counts what it gave.
class ScriptedSource : public ByteSource {
public:
    explicit ScriptedSource(std::string data, std::size_t block = SIZE_MAX,
                            std::chrono::milliseconds delay = std::chrono::milliseconds(0))
        : data_(std::move(data)), block_(block), delay_(delay) {}

    std::size_t read_some(char* buffer, std::size_t size) override {
        if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
        const std::size_t count = std::min({size, block_, data_.size() - given_});
        std::memcpy(buffer, data_.data() + given_, count);
        given_ += count;
        return count;
    }
    std::size_t given() const { return given_; }

private:
    std::string data_;
    std::size_t block_;
    std::chrono::milliseconds delay_;
    std::size_t given_ = 0;
};

class StringSink : public ByteSink {
public:
    void write(std::string_view bytes) override { data.append(bytes); }
    std::string data;
};

std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

TEST(ReadLimited, ReturnsExactlyTheLimitAndRefusesOneByteMore) {
    for (std::size_t block : {std::size_t{1000}, SIZE_MAX}) {
        SCOPED_TRACE(block);
        const std::string whole = pattern(MAX_RESPONSE_BYTES);
        ScriptedSource exact(whole, block);
        EXPECT_EQ(read_limited(exact), whole);

        ScriptedSource over(pattern(MAX_RESPONSE_BYTES + 1), block);
        expect_error<ValueError>([&] { read_limited(over); }, "Response exceeds byte limit");

        // A longer stream is abandoned at the first byte past the limit, not a block later.
        ScriptedSource endless(pattern(MAX_RESPONSE_BYTES + 200'000), block);
        expect_error<ValueError>([&] { read_limited(endless); }, "Response exceeds byte limit");
        EXPECT_EQ(endless.given(), static_cast<std::size_t>(MAX_RESPONSE_BYTES + 1));
    }
    ScriptedSource empty("");
    EXPECT_EQ(read_limited(empty), "");
}

TEST(ReadLimited, SlowStreamRunsOutOfTime) {
    ScriptedSource slow(pattern(100), 10, std::chrono::milliseconds(20));
    expect_error<TimeoutError>([&] { read_limited(slow, MAX_RESPONSE_BYTES, std::chrono::milliseconds(5)); },
                               "Response exceeded its time budget");
}

TEST(CopyLimited, CopiesExactlyTheLimitAndHashesOnTheWay) {
    const std::string data = pattern(10);
    ScriptedSource source(data, 4);
    StringSink sink;
    Hasher hasher;
    EXPECT_EQ(copy_limited(source, sink, 10, &hasher), 10);
    EXPECT_EQ(sink.data, data);
    EXPECT_EQ(hasher.hex_digest(), sha256_hex(data));

    ScriptedSource empty("");
    StringSink nothing;
    EXPECT_EQ(copy_limited(empty, nothing), 0);
    EXPECT_EQ(nothing.data, "");
}

TEST(CopyLimited, BlockCrossingTheLimitIsNeverWritten) {
    // Blocks of 4, 4 and 3 bytes: the third takes the total to 11.
    const std::string data = pattern(11);
    ScriptedSource source(data, 4);
    StringSink sink;
    expect_error<ValueError>([&] { copy_limited(source, sink, 10); }, "File exceeds byte limit");
    EXPECT_EQ(sink.data, data.substr(0, 8));
}

TEST(CopyLimited, SlowStreamRunsOutOfTimeBeforeWriting) {
    ScriptedSource slow(pattern(100), 10, std::chrono::milliseconds(20));
    StringSink sink;
    expect_error<TimeoutError>([&] { copy_limited(slow, sink, MAX_FILE_BYTES, nullptr, std::chrono::milliseconds(5)); },
                               "File transfer exceeded its time budget");
    EXPECT_EQ(sink.data, "");
}

#ifdef _WIN32

// Windows asks the volume of the nearest existing ancestor; no disk of a known size can be
// made here, so the bounds are those any disk has.
TEST(EnsureSpace, AsksTheVolumeOfTheNearestExistingAncestor) {
    test::TempDir dir;
    const fs::path not_yet = dir / "instances/world/mods";
    EXPECT_NO_THROW(ensure_space(not_yet, 0));
    for (std::int64_t required : {std::int64_t{-1}, std::int64_t{1} << 62}) {
        try {
            ensure_space(not_yet, required);
            ADD_FAILURE() << required << " bytes fit";
        } catch (const FileSystemError& e) {
            EXPECT_STREQ(e.what(), "Insufficient disk space for safe installation");
            EXPECT_EQ(e.code(), ERROR_DISK_FULL);
        }
    }
    EXPECT_FALSE(fs::exists(dir / "instances"));
}

#else

// Exit codes of the child that checks ensure_space on a disk of known size.
enum SpaceCheck { passed = 0, no_mount = 77, first_failure = 10 };

int check_space_on_small_disk(const fs::path& mount_point) {
    // A private tmpfs of exactly 64 MiB gives a disk whose free space nothing else changes.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64m") != 0)
        return no_mount;
    constexpr std::int64_t disk = 64 * 1024 * 1024;
    const fs::path not_yet = mount_point / "instances/world/mods";
    int step = first_failure;
    auto fits = [&](std::int64_t required) {
        ++step;
        ensure_space(not_yet, required);
    };
    auto refused = [&](std::int64_t required) {
        ++step;
        try {
            ensure_space(not_yet, required);
        } catch (const FileSystemError& e) {
            return std::string(e.what()) == "Insufficient disk space for safe installation" && e.code() == ENOSPC;
        }
        return false;
    };
    try {
        fits(disk - DISK_MARGIN);
        if (!refused(disk - DISK_MARGIN + 1)) return step;
        fits(0);
        if (!refused(-1)) return step;
        // With 40 MiB taken, even nothing more leaves less than the margin.
        FILE* filler = std::fopen((mount_point / "filler").c_str(), "wb");
        const std::string block(1024 * 1024, 'x');
        for (int i = 0; i < 40; ++i) std::fwrite(block.data(), 1, block.size(), filler);
        std::fclose(filler);
        if (!refused(0)) return step;
    } catch (const std::exception&) {
        return step;
    }
    return passed;
}

TEST(EnsureSpace, NeedsTheRequestPlusTheMarginOnTheDiskOfTheNearestExistingAncestor) {
    test::TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(check_space_on_small_disk(dir.path()));
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == no_mount) GTEST_SKIP() << "cannot mount a private tmpfs here";
    EXPECT_EQ(WEXITSTATUS(status), passed) << "check " << WEXITSTATUS(status) - first_failure << " failed";
}

#endif

}  // namespace
}  // namespace korva::core
