#pragma once
// The Java a game version needs and the check of a Java the player chose: shared by the
// settings dialog and the launch, so both refuse the same runtimes with the same words.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace korva::app {

// Processor names a 64-bit Java reports as os.arch.
inline constexpr std::string_view JAVA_64_BIT_ARCHITECTURES[] = {"amd64", "arm64", "x86_64", "aarch64"};

// The Java major a game version "1.minor[.patch]" needs (21 from 1.20.5, 17 from 1.18, 16 for
// 1.17, 8 before), or `override` when it is non-zero. Throws ValueError for an override outside
// 8-99 and for a version of any other form (snapshots name no release to compare with).
int required_java(std::string_view minecraft, std::int64_t override = 0);

// Checks a chosen executable by running it (-XshowSettings:properties -version, 10 s) and
// answers the java(.exe) to store: a chosen javaw.exe stands for its java.exe. With `major`
// non-zero the runtime must be that major. Throws ValueError with the message for the player.
// A runtime that passed is not run again for the same major while its executable keeps its
// size, modification and change times and file number: a launch asks up to four times.
std::filesystem::path validate_java(const std::filesystem::path& value, int major = 0);

}  // namespace korva::app
