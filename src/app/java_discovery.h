#pragma once
// Finding a Java runtime of a wanted major version on this machine, and the short Java label of
// the window footers. Discovery never throws: a runtime that cannot be probed is not chosen.
// Every probe is a hidden child with a time limit, killed and reaped when it overruns; discovery
// can take seconds, so windows run it through the *_async forms on a thread of its own.

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::app {

// The Java major that discovery looks for by default and that the label reports.
inline constexpr int JAVA_REQUIRED_MAJOR = 21;

// The major version a `java -version` banner announces: 17 for "17.0.15", 8 for "1.8.0_392",
// nothing for "21-ea" or a banner without a quoted version.
std::optional<int> parse_java_major(std::string_view banner);

// Runs `executable -version` (5 s) and reads its major; nothing when it cannot be told.
std::optional<int> java_major(const std::filesystem::path& executable);

// The executable a configured value names: the value itself when it ends in java, java.exe or
// javaw.exe, else bin/java(.exe) under it as a Java home. A leading "~" is the home directory.
std::filesystem::path java_executable(std::string_view value);

// Every place a Java may be, in the order discovery tries them; duplicates and missing files
// included (find_java skips them).
std::vector<std::filesystem::path> java_candidates();

// The first discovered Java whose major is `required_major`, as its resolved path; each distinct
// executable is probed once.
std::optional<std::filesystem::path> find_java(int required_major);
std::optional<std::filesystem::path> find_java_21();

// "Java 21.0.2 ✓", "Java найдена" when it cannot be probed, "Java не найдена" without one.
std::string detect_java_label(const std::string& preferred = "");

// The same work on a thread of its own, for callers that must not wait.
std::future<std::optional<std::filesystem::path>> find_java_async(int required_major);
std::future<std::string> detect_java_label_async(std::string preferred = "");

}  // namespace korva::app
