// libFuzzer entry of the instance archive target (see fuzz/targets.h).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korva::fuzz::fuzz_instance_archive(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
