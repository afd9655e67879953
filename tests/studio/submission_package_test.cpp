// Submission packages: what a creator's package carries back out of it, and how crafted or broken
// packages and failed builds are refused without leaving anything behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>

#include "core/errors.h"
#include "core/hasher.h"
#include "core/json.h"
#include "core/zip_member.h"
#include "studio/nested_artifact.h"
#include "studio/submission_package.h"
#include "studio/submission_text.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "support/zip_archive.h"

namespace korva::studio {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::ZipMembers;

// The exact warning text produced for the client pack's tools/run.bat. Both the reviewer-warning
// test and the temporary-file test compare against this one string.
const std::string CLIENT_WARNING = "Executable content requires security review: tools/run.bat";

// A complete submission that passes the package checks. Its metadata goes through
// validate_metadata, as a creator's input would, and the Cyrillic title checks that non-ASCII text
// survives the round trip through a package.
Submission sample_submission() {
    Submission submission;
    submission.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    submission.project_id = "sky-isles";
    submission.owner = "local-creator";
    submission.revision = 2;
    submission.project_version = "1.4.0";
    submission.minecraft_version = "1.21.1";
    submission.loader = "fabric";
    submission.metadata = validate_metadata(Json{{"title", "Небесные острова"},
                                                 {"shortName", "Sky"},
                                                 {"summary", "Floating islands"},
                                                 {"description", "Islands in the sky."},
                                                 {"tags", "pvp, Magic"}});
    // Every package carries a client pack, so this entry is always set. server_artifact and
    // presentation stay unset here; the round-trip test adds them only to its expected value.
    submission.client_artifact = std::string(CLIENT_ENTRY);
    submission.manifest_summary = Json{{"files", 2}, {"hashAlgorithm", "SHA-256"}};
    submission.validation_result = Json::array({Json{{"level", "warning"}, {"message", "Large pack"}}});
    submission.changelog = "New islands";
    submission.created_at = 1'700'000'000;
    submission.status = PublicationState::READY_FOR_SUBMISSION;
    // One history entry at the creation time, with an empty comment.
    submission.review_history = {{"local-creator", "package_prepared", 1'700'000'000, ""}};
    return submission;
}

// Returns names in the archive's own index order, so comparing against a vector checks the order
// in which create_package wrote the entries, not just which entries exist.
std::vector<std::string> entry_names(const fs::path& archive) {
    const core::ZipArchive opened = core::open_zip(archive);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(opened.get(), 0); ++i)
        names.emplace_back(zip_get_name(opened.get(), static_cast<zip_uint64_t>(i), 0));
    return names;
}

// Reads one folder level into a set, so before-and-after comparisons do not depend on iteration
// order.
std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class SubmissionPackageTest : public ::testing::Test {
protected:
    // Temporary files of the code under test go to a folder of this test, to be seen and counted.
    void SetUp() override {
        // The previous value is kept so TearDown can restore it; otherwise later tests would send
        // temporaries to a folder that is deleted along with dir_.
        if (const char* previous = ::getenv("TMPDIR")) previous_temp_ = previous;
        // The folder must exist before TMPDIR points at it, and fs::is_empty(temp_) in the checks
        // also needs it to exist.
        fs::create_directories(temp_);
        ::setenv("TMPDIR", temp_.c_str(), 1);
    }
    // If TMPDIR was unset before the test, it is unset again rather than left pointing at a
    // removed folder.
    void TearDown() override {
        if (previous_temp_)
            ::setenv("TMPDIR", previous_temp_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // Writes the bytes under dir_ and returns the path. Every crafted package uses the same name,
    // so the refusal cases all reuse one path.
    fs::path file(std::string_view name, std::string_view bytes) {
        const fs::path path = dir_ / name;
        test::write_text(path, bytes);
        return path;
    }

    // The record a package of `client` carries, hashes included.
    static Json portable_record(const std::string& client) {
        // The record comes from submission_json, and its hashes are taken over the exact client
        // bytes. An unchanged record therefore matches its entries, and each refusal case breaks
        // only the one thing it edits.
        Json record = submission_json(sample_submission());
        record["artifactHashes"] = Json{{std::string(CLIENT_ENTRY), core::sha256_hex(client)}};
        // An empty object, because the crafted package has no presentation entries.
        record["presentationHashes"] = Json::object();
        return record;
    }

    // A package of `client` as a creator's tools would write it, after `change` has had its way
    // with the record and the entries that follow it (a null record leaves the record out).
    fs::path crafted(const std::function<void(Json&, ZipMembers&)>& change,
                     const std::string& client = test::zip_archive({{"mods/a.jar", "jar"}})) {
        Json record = portable_record(client);
        ZipMembers entries{{std::string(CLIENT_ENTRY), client}};
        // change runs before serialisation, so edits to both the record and the entry list reach
        // the written bytes.
        if (change) change(record, entries);
        ZipMembers members;
        // The metadata entry comes first, followed by the entries in their listed order. Setting
        // the record to null drops the metadata entry entirely, which is how "metadata missing" is
        // built.
        if (!record.is_null()) members.emplace_back(METADATA_ENTRY, core::to_file_text(record));
        members.insert(members.end(), entries.begin(), entries.end());
        return file("crafted.korva-submission", test::zip_archive(members));
    }

    // dir_ must stay declared before temp_ and previous_temp_. Members initialise in declaration
    // order, and temp_'s initializer reads dir_.
    test::TempDir dir_;
    fs::path temp_ = dir_ / "tmp";
    std::optional<std::string> previous_temp_;
};

TEST_F(SubmissionPackageTest, PackageCarriesTheSubmissionBackOut) {
    const fs::path client = file("client.zip", test::zip_archive({{"mods/a.jar", "jar"}, {"config/a.toml", "x=1"}}));
    const fs::path server = file("server.zip", test::zip_archive({{"mods/a.jar", "jar"}}));
    // The expected entry presentation/icon.png shows that the upper-case file name Icon.PNG does
    // not carry into the package.
    const fs::path icon = file("Icon.PNG", "\x89PNG picture");
    const fs::path banner = file("banner.webp", "RIFF picture");
    const fs::path destination = dir_ / "out" / "sky-1.4.0.korva-submission";

    // create_package returns the destination path it was given.
    EXPECT_EQ(create_package(destination, sample_submission(), client, server, {{"icon", icon}, {"banner", banner}}),
              destination);

    // The metadata entry comes first, then both artifacts, then presentation files with banner
    // before icon, even though icon was passed first.
    EXPECT_EQ(entry_names(destination),
              (std::vector<std::string>{"submission.json", "artifacts/client.zip", "artifacts/server.zip",
                                        "presentation/banner.webp", "presentation/icon.png"}));
    // Only the finished package sits in the output folder, with no partial or temporary file
    // beside it.
    EXPECT_EQ(listing(dir_ / "out"), std::set<std::string>{"sky-1.4.0.korva-submission"});
    Submission expected = sample_submission();
    // Reading the package back yields the server artifact and presentation paths that
    // create_package filled in. The warnings are empty because neither pack holds executables.
    expected.server_artifact = std::string(SERVER_ENTRY);
    expected.presentation = Json{{"banner", "presentation/banner.webp"}, {"icon", "presentation/icon.png"}};
    EXPECT_EQ(inspect_package(destination), (PackageInspection{expected, {}}));
    // Any temporary files the package code created under TMPDIR are gone after both calls.
    EXPECT_TRUE(fs::is_empty(temp_));
}

// The expected warnings show that a folder entry, readme.txt and an entry named just "bat" are not
// flagged. ".exe" and the upper-case ".DLL" are flagged, and client warnings come before server
// warnings.
TEST_F(SubmissionPackageTest, ExecutablesInEitherPackAreNamedForTheReviewer) {
    const fs::path client =
        file("client.zip", test::zip_archive({{"tools/", ""}, {"tools/run.bat", "@echo off"}, {"readme.txt", "hi"}}));
    const fs::path server =
        file("server.zip", test::zip_archive({{"lib/Native.DLL", "MZ"}, {".exe", ""}, {"bat", ""}}));
    const fs::path destination = dir_ / "with-tools.korva-submission";
    create_package(destination, sample_submission(), client, server, {});

    EXPECT_EQ(inspect_package(destination).warnings,
              (std::vector<std::string>{CLIENT_WARNING, "Executable content requires security review: lib/Native.DLL",
                                        "Executable content requires security review: .exe"}));
}

// For each case, inspect_package must fail with the exact message and leave both the test folder
// and the temporary folder as they were.
TEST_F(SubmissionPackageTest, CraftedPackagesAreRefusedWithoutWritingAnything) {
    const std::string unsafe = "Unsafe submission path";
    const std::string trust = "Creator package cannot claim official or signed trust";
    const std::string secrets = "Submission contains secrets or absolute paths";
    const std::string inventory = "Submission inventory is invalid";
    const std::string duplicates = "Submission package has duplicate entries";
    const std::string client = std::string(CLIENT_ENTRY);
    // Appends one extra entry after the client pack; its bytes default to "x".
    auto add = [](std::string name, std::string bytes = "x") {
        return [=](Json&, ZipMembers& entries) { entries.emplace_back(name, bytes); };
    };
    // Edits only the record, leaving the entries as crafted.
    auto set = [](std::function<void(Json&)> edit) { return [=](Json& record, ZipMembers&) { edit(record); }; };
    // Replaces the client pack's bytes. The record's hash is computed over those new bytes, so
    // only the content inside the pack is at fault.
    auto client_pack = [&](const std::string& bytes) { return [=, this] { return crafted({}, bytes); }; };
    // Two entries of exactly one name: libzip will not write them, so one name is patched into
    // the other, a name of the same length, in the finished bytes.
    auto doubled = [&] {
        // "client.zap" and "client.zip" are both 10 characters, so replacing 10 bytes keeps every
        // offset in the zip headers valid. The loop replaces each occurrence, covering both the
        // local and central headers.
        const fs::path path = crafted(add("artifacts/client.zap", "MZ"));
        std::string bytes = test::read_text(path);
        for (std::size_t at = bytes.find("client.zap"); at != std::string::npos; at = bytes.find("client.zap", at))
            bytes.replace(at, 10, "client.zip");
        return file("doubled.korva-submission", bytes);
    };
    auto as_package = [&](std::string bytes) { return [=, this] { return file("raw.korva-submission", bytes); }; };
    // The bytes of an unchanged crafted package, used as the base for byte-level edits such as a
    // link member or a shrunken declared size.
    const std::string valid = test::read_text(crafted({}));

    struct Case {
        const char* name;
        std::function<fs::path()> package;
        std::string message;
    };
    const Case cases[] = {
        {"not a zip", as_package("PK not really"), "Invalid submission package"},
        {"official", [&] { return crafted(set([](Json& r) { r["official"] = true; })); }, trust},
        {"signed", [&] { return crafted(set([](Json& r) { r["signed"] = true; })); }, trust},
        {"official missing", [&] { return crafted(set([](Json& r) { r.erase("official"); })); }, trust},
        {"official as text", [&] { return crafted(set([](Json& r) { r["official"] = "false"; })); }, trust},
        {"parent member", [&] { return crafted(add("../x")); }, unsafe},
        {"absolute member", [&] { return crafted(add("/abs")); }, unsafe},
        {"backslash member", [&] { return crafted(add("a\\b")); }, unsafe},
        {"link member", as_package(test::with_link_member(valid, client)), unsafe},
        {"metadata missing", [&] { return crafted([](Json& r, ZipMembers&) { r = nullptr; }); },
         "Missing submission metadata"},
        {"metadata over 2 MiB",
         [&] { return crafted(set([](Json& r) { r["changelog"] = std::string(MAX_METADATA_BYTES, 'a'); })); },
         "Submission metadata is too large"},
        {"metadata inflating past its declared size",
         as_package(test::with_declared_size(valid, std::string(METADATA_ENTRY), 16)), "Invalid submission package"},
        {"secret word", [&] { return crafted(set([](Json& r) { r["metadata"]["description"] = "my Password"; })); },
         secrets},
        {"secret in the inventory",
         [&] { return crafted(set([](Json& r) { r["manifestSummary"]["inventory"]["config/api_key.txt"] = "0"; })); },
         secrets},
        {"drive path", [&] { return crafted(set([](Json& r) { r["changelog"] = "moved from C:\\x"; })); }, secrets},
        {"trusted metadata field",
         [&] { return crafted(set([](Json& r) { r["metadata"]["creatorVerified"] = true; })); },
         "Creator cannot set trusted catalogue fields"},
        {"hash differs",
         [&] { return crafted(set([&](Json& r) { r["artifactHashes"][client] = core::sha256_hex("other"); })); },
         "Submission artifact hash mismatch"},
        {"hash of 63 digits",
         [&] { return crafted(set([&](Json& r) { r["artifactHashes"][client] = std::string(63, 'a'); })); }, inventory},
        {"hash in upper case",
         [&] { return crafted(set([&](Json& r) { r["artifactHashes"][client] = std::string(64, 'A'); })); }, inventory},
        {"hash of an absent entry",
         [&] {
             // The hash names an entry that the package does not contain; this is refused as an
             // invalid inventory.
             return crafted(
                 set([](Json& r) { r["presentationHashes"]["presentation/icon.png"] = std::string(64, 'a'); }));
         },
         inventory},
        {"client artifact not hashed",
         [&] { return crafted(set([](Json& r) { r["artifactHashes"] = Json::object(); })); },
         "Artifact is not covered by submission inventory"},
        {"exact duplicate", doubled, duplicates},
        {"case-folded duplicate", [&] { return crafted(add("Artifacts/Client.zip")); }, duplicates},
        {"unsafe name in the client pack", client_pack(test::zip_archive({{"mods/../../evil.jar", "x"}})), unsafe},
        {"link in the client pack",
         client_pack(test::with_link_member(test::zip_archive({{"mods/a.jar", "x"}}), "mods/a.jar")), unsafe},
        {"client pack not a zip", client_pack("just text"), "Archive cannot be read: artifacts/client.zip"},
    };
    // The package is built before "before" is taken, so the listing comparison sees only what
    // inspect_package itself adds or removes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path package = c.package();
        const std::set<std::string> before = listing(dir_.path());
        EXPECT_EQ(test::error_of([&] { inspect_package(package); }), c.message);
        EXPECT_EQ(listing(dir_.path()), before);
        EXPECT_TRUE(fs::is_empty(temp_));
    }
}

TEST_F(SubmissionPackageTest, ArtifactsWithTooManyEntriesAreRefusedBeforeTheirNamesAreRead) {
    ZipMembers many;
    // The loop runs to MAX_PACKAGE_ENTRIES inclusive, giving one entry over the limit; with a
    // limit of 3 it makes f/0.exe to f/3.exe. Every name ends in .exe, so if names were read
    // first, a warning would surface instead of the expected limit message.
    for (int i = 0; i <= MAX_PACKAGE_ENTRIES; ++i) many.emplace_back("f/" + std::to_string(i) + ".exe", "");
    EXPECT_EQ(test::value_error_of([&] { inspect_package(crafted({}, test::zip_archive(many))); }),
              "Submission package exceeds limits");
}

TEST_F(SubmissionPackageTest, LargeArtifactsAreInspectedThroughATemporaryFileThatIsAlwaysRemoved) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string outcome;
    };
    const Case cases[] = {
        {"pack", test::zip_archive({{"tools/run.bat", "@echo off"}}), CLIENT_WARNING},
        {"not a zip", "just text", "Archive cannot be read: artifacts/client.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string outcome = test::error_of([&] {
            // The test requires this copy to spill to a file even for a few bytes, so a second
            // argument of 0 is expected to force the temporary file.
            ArtifactCopy copy(static_cast<std::int64_t>(c.bytes.size()), 0);
            EXPECT_TRUE(copy.spilled());
            copy.write(c.bytes);
            // While the copy is alive, exactly one temporary file exists.
            EXPECT_EQ(listing(temp_).size(), 1u);
            const core::ZipArchive archive = copy.open(std::string(CLIENT_ENTRY));
            // Warnings are thrown as errors, so a warning and a read failure both arrive as the
            // single outcome string.
            for (const std::string& warning : artifact_warnings(archive.get())) throw ValueError(warning);
        });
        EXPECT_EQ(outcome, c.outcome);
        // The copy is destroyed when the lambda ends, and the folder must be empty whether the
        // lambda returned or threw.
        EXPECT_TRUE(fs::is_empty(temp_));
    }
}

class CreatePackageTest : public SubmissionPackageTest {
protected:
    void SetUp() override {
        SubmissionPackageTest::SetUp();
        client_ = file("client.zip", test::zip_archive({{"mods/a.jar", "jar"}}));
        icon_ = file("icon.png", "picture");
        // out_ starts empty, so each refusal can be checked by out_ staying empty.
        fs::create_directories(out_);
    }

    fs::path client_, icon_;
    fs::path out_ = dir_ / "out";
    fs::path destination_ = out_ / "world-1.0.korva-submission";
};

TEST_F(CreatePackageTest, RefusalsLeaveNoPackageAndNoTemporaryFile) {
    Submission with_path = sample_submission();
    // A drive path written with a forward slash still counts as absolute.
    with_path.changelog = "built in D:/worlds";
    const fs::path folder = dir_ / "folder.zip";
    fs::create_directories(folder);
    // A link to a valid client file, which is refused even though its target is fine.
    fs::create_symlink(client_, dir_ / "linked.zip");

    struct Case {
        const char* name;
        std::function<void()> create;
        std::string message;
    };
    const Submission plain = sample_submission();
    const Case cases[] = {
        {"missing client pack", [&] { create_package(destination_, plain, dir_ / "gone.zip", {}, {}); },
         "Valid client artifact required"},
        {"client pack a folder", [&] { create_package(destination_, plain, folder, {}, {}); },
         "Valid client artifact required"},
        {"client pack a link", [&] { create_package(destination_, plain, dir_ / "linked.zip", {}, {}); },
         "Valid client artifact required"},
        {"missing server pack", [&] { create_package(destination_, plain, client_, dir_ / "gone.zip", {}); },
         "Invalid server artifact"},
        {"unknown presentation key",
         [&] {
             // "logo" is not an accepted presentation key, even though the file exists.
             create_package(destination_, plain, client_, {}, {{"logo", icon_}});
         },
         "Invalid presentation asset"},
        {"missing presentation file",
         [&] {
             create_package(destination_, plain, client_, {}, {{"icon", dir_ / "gone.png"}});
         },
         "Invalid presentation asset"},
        {"absolute path in the record", [&] { create_package(destination_, with_path, client_, {}, {}); },
         "Submission metadata contains an absolute path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::value_error_of(c.create), c.message);
        // No package and no leftover file in the output folder after any refusal.
        EXPECT_TRUE(fs::is_empty(out_));
    }
}

TEST_F(CreatePackageTest, AnExistingDestinationIsNamedAndKept) {
    test::write_text(destination_, "an older package");
    // The error must be a FileSystemError naming the destination. The old file keeps its content,
    // and no extra file appears beside it.
    const std::string error = test::error_of<FileSystemError>([&] {
        create_package(destination_, sample_submission(), client_, {}, {{"icon", icon_}});
    });
    EXPECT_NE(error.find(destination_.string()), std::string::npos) << error;
    EXPECT_EQ(test::read_text(destination_), "an older package");
    EXPECT_EQ(listing(out_), std::set<std::string>{destination_.filename().string()});
}

// Lowers this process's file-size limit for its lifetime, so a write past it fails as a full disk
// would, midway through an archive.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first, so a write past the limit fails with an error instead of killing
    // the process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Only the soft limit is lowered and rlim_max is kept. An unprivileged process cannot
        // raise a hard limit it has lowered, so this is what lets the destructor restore the old
        // limit.
        const rlimit lowered{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(CreatePackageTest, AWriteFailingMidwayLeavesNoPackageAndNoTemporaryFile) {
    // A fixed seed makes the random bytes repeatable. Random data does not compress, so the server
    // pack stays near 2 MiB and the package write crosses the 512 KiB limit partway through.
    std::mt19937 random(7);
    std::string noise(2 * 1024 * 1024, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    // The server pack is written before the limit is lowered; otherwise this write would itself
    // fail.
    const fs::path server = file("server.zip", test::zip_archive({{"world/region.mca", noise}}));

    std::string error;
    {
        // The block scope restores the limit before the checks and before TempDir's cleanup.
        const FileSizeLimit limit(512 * 1024);
        error = test::error_of([&] { create_package(destination_, sample_submission(), client_, server, {}); });
    }
    // Requires that create_package reported a failure, not merely that no package appeared.
    EXPECT_NE(error, "no error");
    EXPECT_TRUE(fs::is_empty(out_));
}

}  // namespace
}  // namespace korva::studio
