#pragma once
// The file name a download is saved under, taken from the last path component of the address
// the download finally came from.

#include <string>
#include <string_view>

namespace korva::delivery {

inline constexpr std::string_view UNSAFE_DOWNLOAD_NAME = "Небезопасное имя загружаемого файла";

// The last path component of `url` (query and fragment left out), percent-decoded. Throws
// ValueError UNSAFE_DOWNLOAD_NAME when the decoded name is empty, ".", "..", holds "/", "\" or
// ":", or is any name the path rules refuse as a single file name (a control character, a
// trailing dot or space, a reserved device name, text that is not UTF-8).
std::string download_file_name(std::string_view url);

}  // namespace korva::delivery
