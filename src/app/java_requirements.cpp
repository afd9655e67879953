#include "app/java_requirements.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <utility>

#include "app/platform.h"
#include "core/ascii.h"
#include "core/errors.h"
#include "core/file_record.h"
#include "core/path_text.h"
#include "core/process.h"

namespace korva::app {

namespace fs = std::filesystem;

namespace {

// Runtimes validated in this process, by executable and wanted major, with what the executable
// (the file a link leads to, for a Java reached through one) looked like then.
struct ValidatedJava {
    core::FileIdentity identity;
    fs::path answer;
};
std::mutex validated_mutex;
std::map<std::pair<fs::path, int>, ValidatedJava> validated;

fs::path run_validation(const fs::path& java, int major);

}  // namespace

int required_java(std::string_view minecraft, std::int64_t override) {
    if (override != 0) {
        if (override < 8 || override > 99) throw ValueError("Некорректная требуемая версия Java");
        return static_cast<int>(override);
    }
    static const std::regex release(R"(1\.(\d{1,4})(?:\.(\d{1,4}))?)");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_match(minecraft.begin(), minecraft.end(), match, release))
        throw ValueError("Для этой версии Minecraft укажите java_major в профиле сборки");
    // A missing patch ranks below every patch: 1.20 sits with 1.20.0, before 1.20.5.
    std::pair<int, int> version{std::stoi(match[1].str()), match[2].matched ? std::stoi(match[2].str()) : -1};
    if (version >= std::pair{20, 5}) return 21;
    if (version >= std::pair{18, -1}) return 17;
    if (version.first == 17) return 16;
    return 8;
}

fs::path validate_java(const fs::path& value, int major) {
    fs::path java = value;
    if (core::ascii_lower(core::utf8_of(java.filename())) == "javaw.exe") java = java.parent_path() / "java.exe";
    std::error_code error;
    if (!java.is_absolute() || !fs::is_regular_file(java, error))
        throw ValueError(
            "Выбранная Java не найдена. Выберите существующий java.exe/java или включите автоматический выбор.");
    std::string name = core::ascii_lower(core::utf8_of(java.filename()));
    if (name != "java" && name != "java.exe")
        throw ValueError("Выберите исполняемый файл java, а не установщик или папку.");

    // Running a JVM costs as much as the rest of a launch: a runtime that passed is trusted
    // again while its executable is unchanged. The change time and the file number catch a
    // rewrite that kept its size and modification time.
    const std::optional<core::FileIdentity> before = core::identify_file(java, true);
    const auto key = std::make_pair(java, major);
    if (before) {
        std::lock_guard lock(validated_mutex);
        if (auto known = validated.find(key); known != validated.end() && known->second.identity == *before)
            return known->second.answer;
    }
    fs::path answer = run_validation(java, major);
    if (before && core::identify_file(java, true) == before) {
        std::lock_guard lock(validated_mutex);
        validated[key] = {*before, answer};
    }
    return answer;
}

namespace {

fs::path run_validation(const fs::path& java, int major) {
    core::RunResult result;
    try {
        result = core::run_captured({core::utf8_of(java), "-XshowSettings:properties", "-version"},
                                    std::chrono::seconds(10), hidden_process_kwargs());
    } catch (const std::exception&) {
        throw ValueError("Не удалось запустить выбранную Java для проверки.");
    }
    const std::string text = result.errors + result.output;
    static const std::regex version_pattern(R"(version\s+"(?:1\.)?(\d+))");
    static const std::regex arch_pattern(R"(os\.arch\s*=\s*(\w+))");
    std::smatch version, arch;
    if (result.exit_code != 0 || !std::regex_search(text, version, version_pattern) ||
        !std::regex_search(text, arch, arch_pattern) || version[1].length() > 4)
        throw ValueError("Выбранный файл не вернул корректные сведения Java.");
    int found = std::stoi(version[1].str());
    if (major != 0 && found != major)
        throw ValueError("Для сборки нужна Java " + std::to_string(major) + "; выбрана Java " + std::to_string(found) +
                         ".");
    std::string processor = core::ascii_lower(arch[1].str());
    if (std::find(std::begin(JAVA_64_BIT_ARCHITECTURES), std::end(JAVA_64_BIT_ARCHITECTURES), processor) ==
        std::end(JAVA_64_BIT_ARCHITECTURES))
        throw ValueError("Нужна 64-битная Java для игровых сборок KORVA.");
    return java;
}

}  // namespace

}  // namespace korva::app
