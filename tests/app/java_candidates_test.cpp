// Where discovery looks for Java, in its order: the configured homes first, then the homes the
// system records (the registry's installer records and the usual install folders on Windows, the
// usual folders elsewhere).

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "app/java_discovery.h"
#include "core/environment.h"
#include "core/path_text.h"
#include "support/temp_dir.h"

namespace korva::app {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* JAVA = "bin\\java.exe";

// A text value in HKEY_LOCAL_MACHINE. Every test has a Wine prefix, and so a registry, of its own.
void record(const std::wstring& key, const wchar_t* name, const fs::path& value) {
    const std::wstring text = value.wstring();
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, REG_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS)
        << "cannot write the registry";
}
#else
constexpr const char* JAVA = "bin/java";
#endif

// The places of `expected` among `candidates`, which must hold each of them in this order.
void expect_in_order(const std::vector<fs::path>& candidates, const std::vector<fs::path>& expected) {
    auto at = candidates.begin();
    for (const fs::path& place : expected) {
        at = std::find_if(at, candidates.end(), [&](const fs::path& candidate) {
            return candidate.lexically_normal() == place.lexically_normal();
        });
        ASSERT_NE(at, candidates.end()) << place << " is not among the candidates after the one before it";
    }
}

TEST(JavaCandidates, ConfiguredHomesComeFirstThenTheSystemsRecords) {
    test::TempDir dir;
    core::set_env("KORVA_JAVA_HOME", core::utf8_of(dir / "configured"));
    core::set_env("JAVA_HOME", "");  // empty: no place at all
#ifdef _WIN32
    // Oracle's layout, and the MSI layout of the OpenJDK builds' installers (its Path may end in
    // a separator); then an install folder under Program Files.
    record(L"SOFTWARE\\JavaSoft\\JDK\\21.0.2", L"JavaHome", dir / "oracle-21");
    record(L"SOFTWARE\\Eclipse Adoptium\\JDK\\21.0.2.13\\hotspot\\MSI", L"Path", (dir / "temurin-21") / "");
    record(L"SOFTWARE\\Microsoft\\JDK\\17.0.9.8\\hotspot\\MSI", L"Path", dir / "microsoft-17");
    fs::create_directories(dir / "programs" / "Eclipse Adoptium" / "jdk-21.0.5");
    core::set_env("ProgramFiles", core::utf8_of(dir / "programs"));
    const std::vector<fs::path> recorded = {dir / "oracle-21" / JAVA, dir / "temurin-21" / JAVA,
                                            dir / "microsoft-17" / JAVA,
                                            dir / "programs" / "Eclipse Adoptium" / "jdk-21.0.5" / JAVA};
#else
    fs::create_directories(dir / "home" / ".jdks" / "jdk-21.0.5");
    core::set_env("HOME", core::utf8_of(dir / "home"));
    const std::vector<fs::path> recorded = {dir / "home" / ".jdks" / "jdk-21.0.5" / JAVA};
#endif
    const std::vector<fs::path> candidates = java_candidates();
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates.front().lexically_normal(), (dir / "configured" / JAVA).lexically_normal());
    expect_in_order(candidates, recorded);
}

}  // namespace
}  // namespace korva::app
