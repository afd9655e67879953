#pragma once

#include <httplib.h>

#include "core/json.h"

namespace korva::devnet {

// Answers a request with a JSON body and the given status.
void answer_json(httplib::Response& res, const core::Json& body, int status = 200);

}  // namespace korva::devnet
