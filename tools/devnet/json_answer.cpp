/*
 * Sets a response's status and its body as serialised JSON.
 */
#include "devnet/json_answer.h"

namespace korva::devnet {

void answer_json(httplib::Response& res, const core::Json& body, int status) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

}  // namespace korva::devnet
