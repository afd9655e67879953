#include "app/java_discovery.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/java_requirements.h"
#include "core/errors.h"
#include "support/error_text.h"
#include "support/fake_java.h"
#include "support/temp_dir.h"

namespace korva::app {
namespace {

using test::value_error_of;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;
using test::write_fake_java;

int line_count(const fs::path& file) {
    std::ifstream in(file);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

// Discovery reads the environment: each test starts from one that names no Java.
class JavaDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"KORVA_JAVA_HOME", "JAVA_HOME", "JDK_HOME"}) ::unsetenv(name);
        ::setenv("PATH", (dir.path() / "path").c_str(), 1);
        fs::create_directories(dir / "path");
    }

    fs::path home() const { return fs::path(::getenv("HOME")); }

    TempDir dir;
};

TEST(JavaBanner, MajorIsReadFromTheQuotedVersion) {
    const std::pair<std::string, std::optional<int>> cases[] = {
        {"openjdk version \"17.0.15\" 2025-04-15\nOpenJDK Runtime", 17},
        {"java version \"1.8.0_392\"\nJava(TM) SE Runtime", 8},
        {"openjdk version \"21\" 2023-09-19", 21},
        {"OpenJDK VERSION  \"25.0.1\"", 25},
        {"openjdk version \"21-ea\" 2023-09-19", std::nullopt},
        {"java version \"1.x\"", std::nullopt},
        {"openjdk 17.0.2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [banner, major] : cases) EXPECT_EQ(parse_java_major(banner), major) << banner;
}

TEST(JavaRequirement, FollowsTheGameVersion) {
    const std::pair<std::string, int> cases[] = {{"1.21.1", 21}, {"1.21", 21}, {"1.20.5", 21}, {"1.20.4", 17},
                                                 {"1.20", 17},   {"1.18", 17}, {"1.17.1", 16}, {"1.17", 16},
                                                 {"1.16.5", 8},  {"1.7.10", 8}};
    for (const auto& [version, major] : cases) EXPECT_EQ(required_java(version), major) << version;
    EXPECT_EQ(required_java("24w14a", 25), 25);
    EXPECT_EQ(required_java("1.20.1", 8), 8);

    for (std::string bad : {"24w14a", "1.20.1-pre1", "1.20.1\n", "2.0", "1.", ""})
        EXPECT_EQ(value_error_of([&] { required_java(bad); }),
                  "Для этой версии Minecraft укажите java_major в профиле сборки")
            << bad;
    for (std::int64_t bad : {100, 7, -17})
        EXPECT_EQ(value_error_of([&] { required_java("1.20.1", bad); }), "Некорректная требуемая версия Java") << bad;
}

TEST_F(JavaDiscovery, AnEarlierJavaOfAnotherMajorDoesNotHideTheWantedOne) {
    fs::path java17 = write_fake_java(dir / "path" / "java", "17.0.9");
    fs::path java21 = write_fake_java(home() / ".jdks" / "jdk-21.0.2" / "bin" / "java", "21.0.2");

    EXPECT_EQ(find_java(21), fs::canonical(java21));
    EXPECT_EQ(find_java(17), fs::canonical(java17));
    EXPECT_EQ(find_java_async(21).get(), fs::canonical(java21));
}

TEST_F(JavaDiscovery, HomeVariablesComeFirstAndOneExecutableIsProbedOnce) {
    fs::path count = dir / "probes";
    fs::path real = write_fake_java(dir / "jdk" / "bin" / "java", "21.0.1", "amd64", "", 0, count);
    fs::create_symlink(real, dir / "path" / "java");
    write_fake_java(dir / "other" / "bin" / "java", "21.0.3");
    ::setenv("JAVA_HOME", (dir / "jdk").c_str(), 1);   // a home
    ::setenv("JDK_HOME", (dir / "other").c_str(), 1);  // found later
    ::setenv("KORVA_JAVA_HOME", "", 1);                // empty: ignored

    EXPECT_EQ(find_java(21), fs::canonical(real));
    EXPECT_EQ(line_count(count), 1);

    // A major nobody has makes discovery walk every candidate: still one probe of that file.
    fs::remove(count);
    EXPECT_EQ(find_java(42), std::nullopt);
    EXPECT_EQ(line_count(count), 1);
}

TEST_F(JavaDiscovery, AProbeThatHangsIsKilledAndSkipped) {
    fs::path pid_file = dir / "pid";
    write_fake_java(dir / "path" / "java", "21.0.2", "amd64", "echo $$ > '" + pid_file.string() + "'; /bin/sleep 60");

    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(java_major(dir / "path" / "java"), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    pid_t pid = std::stoi(test::read_text(pid_file));
    EXPECT_NE(::kill(pid, 0), 0) << "the probe was left running";
}

TEST_F(JavaDiscovery, LabelNamesTheVersionOrFallsBack) {
    fs::path java = write_fake_java(dir / "jdk" / "bin" / "java", "21.0.2");
    EXPECT_EQ(detect_java_label(java.string()), "Java 21.0.2 ✓");
    EXPECT_EQ(detect_java_label_async(java.string()).get(), "Java 21.0.2 ✓");

    test::write_text(dir / "odd" / "java", "#!/bin/sh\necho 'no version here' >&2\n");
    fs::permissions(dir / "odd" / "java", fs::perms::owner_all);
    EXPECT_EQ(detect_java_label((dir / "odd" / "java").string()), "Java найдена");
    EXPECT_EQ(detect_java_label((dir / "missing" / "java").string()), "Java найдена");

    // Nothing on the path and no home names a Java 21; this machine's runtimes are 17 and later.
    if (!find_java_21()) {
        EXPECT_EQ(detect_java_label(), "Java не найдена");
    }
}

TEST_F(JavaDiscovery, ChosenJavaIsValidatedWithItsMessages) {
    fs::path good = write_fake_java(dir / "good" / "java", "21.0.2", "aarch64");
    write_fake_java(dir / "win" / "java.exe", "21.0.2");
    test::write_text(dir / "win" / "javaw.exe", "not run");
    fs::path x86 = write_fake_java(dir / "x86" / "java", "21.0.2", "x86");
    fs::path failing = write_fake_java(dir / "fail" / "java", "21.0.2", "amd64", "", 1);
    fs::path hanging = write_fake_java(dir / "hang" / "java", "21.0.2", "amd64", "/bin/sleep 60");
    fs::path installer = write_fake_java(dir / "setup" / "jdk-installer", "21.0.2");
    test::write_text(dir / "mute" / "java", "#!/bin/sh\necho 'os.arch = amd64' >&2\n");
    fs::permissions(dir / "mute" / "java", fs::perms::owner_all);

    EXPECT_EQ(validate_java(good), good);
    EXPECT_EQ(validate_java(good, 21), good);
    EXPECT_EQ(validate_java(dir / "win" / "javaw.exe", 21), dir / "win" / "java.exe");

    const std::string not_found =
        "Выбранная Java не найдена. Выберите существующий java.exe/java или включите автоматический выбор.";
    const std::string bad_answer = "Выбранный файл не вернул корректные сведения Java.";
    const std::pair<std::pair<fs::path, int>, std::string> refusals[] = {
        {{"good/java", 0}, not_found},
        {{dir / "nothing" / "java", 0}, not_found},
        {{dir / "good", 0}, not_found},
        {{installer, 0}, "Выберите исполняемый файл java, а не установщик или папку."},
        {{good, 17}, "Для сборки нужна Java 17; выбрана Java 21."},
        {{x86, 0}, "Нужна 64-битная Java для игровых сборок KORVA."},
        {{failing, 0}, bad_answer},
        {{dir / "mute" / "java", 0}, bad_answer},
        {{hanging, 0}, "Не удалось запустить выбранную Java для проверки."},
    };
    for (const auto& [input, message] : refusals)
        EXPECT_EQ(value_error_of([&, &input = input] { validate_java(input.first, input.second); }), message)
            << input.first;
}

TEST_F(JavaDiscovery, AValidatedJavaRunsAgainOnlyForAnotherMajorOrOnceItChanged) {
    const fs::path runs = dir / "runs";
    const fs::path java = write_fake_java(dir / "jdk" / "java", "21.0.2", "amd64", "", 0, runs);
    EXPECT_EQ(validate_java(java, 21), java);
    EXPECT_EQ(validate_java(java, 21), java);
    EXPECT_EQ(line_count(runs), 1);
    EXPECT_EQ(value_error_of([&] { validate_java(java, 17); }), "Для сборки нужна Java 17; выбрана Java 21.");
    EXPECT_EQ(line_count(runs), 2);

    // Rewritten as another runtime of the same size, its modification time set back.
    const fs::file_time_type modified = fs::last_write_time(java);
    const std::uintmax_t size = fs::file_size(java);
    write_fake_java(java, "17.0.2", "amd64", "", 0, runs);
    fs::last_write_time(java, modified);
    ASSERT_EQ(fs::file_size(java), size);
    EXPECT_EQ(value_error_of([&] { validate_java(java, 21); }), "Для сборки нужна Java 21; выбрана Java 17.");
    EXPECT_EQ(line_count(runs), 3);
}

TEST_F(JavaDiscovery, TheMachinesOwnJava17IsFoundAndValidated) {
    ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    std::optional<fs::path> java = find_java(17);
    ASSERT_TRUE(java) << "OpenJDK 17 is installed by scripts/setup";
    EXPECT_EQ(java_major(*java), 17);
    EXPECT_EQ(validate_java(*java, 17), *java);
    EXPECT_EQ(detect_java_label(java->string()).rfind("Java 17.", 0), 0u);
}

}  // namespace
}  // namespace korva::app
