#pragma once
// The message a call fails with, for tables of refusals. Only errors of type E are caught, so a
// failure of another kind still fails the test loudly.

#include <exception>
#include <string>

#include "core/errors.h"

namespace korva::test {

template <class E = std::exception, class Body>
std::string error_of(Body&& body) {
    try {
        body();
    } catch (const E& e) {
        return e.what();
    }
    return "no error";
}

template <class Body>
std::string value_error_of(Body&& body) {
    return error_of<ValueError>(body);
}

}  // namespace korva::test
