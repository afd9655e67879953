#pragma once
// The canonical form of a JSON value: the exact bytes over which signed data is signed, so that
// signer and verifier agree whatever order or spacing the value travelled in.

#include <string>

#include "core/json.h"

namespace korva::core {

// The value with object members sorted by key in code point order (a key repeated in parsed
// text is one member holding its last value), no whitespace, texts in printable ASCII with the short
// escapes \" \\ \b \f \n \r \t and \u escapes (lower-case hex, surrogate pairs above U+FFFF)
// for everything else, "/" as it is. Integers in decimal; fractions in the shortest decimal
// that reads back to the same double: plain with at least one digit after the point for
// decimal exponents -4 to 15, else a mantissa without trailing zeros, "e", a sign and at least
// two exponent digits (1.0, 0.0001, 1e-05, 1e+16). Integers and fractions stay apart as they
// were read: 1 and 1.0 give different bytes. The parser reads an integer beyond 64 bits as a
// fraction, so such a number takes the fraction's form and a signature made over its digits
// does not verify.
// Throws ValueError for NaN, an infinity, invalid UTF-8 in a text, or a binary value.
std::string canonical_json(const Json& value);

}  // namespace korva::core
