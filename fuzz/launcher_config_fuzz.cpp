// libFuzzer entry of the launcher_config target (see fuzz/targets.h).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korva::fuzz::fuzz_launcher_config(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
