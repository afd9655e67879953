#pragma once
// The failure of a Modrinth lookup, resolution or install, carrying the message for the player.

#include "core/errors.h"

namespace korva::instances {

class ProviderError : public RuntimeError {
public:
    using RuntimeError::RuntimeError;
};

}  // namespace korva::instances
