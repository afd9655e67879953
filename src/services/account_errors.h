#pragma once
// The account failures. Their class tells the caller what happened to the stored session:
// only SessionRejected means the token is no longer good.

#include "core/errors.h"

namespace korva::services {

// Any account failure; also raised directly for refused requests and missing tokens or tickets.
class AccountError : public RuntimeError {
public:
    using RuntimeError::RuntimeError;
};

// The service refused the bearer token (HTTP 401): the stored session is invalid.
class SessionRejected : public AccountError {
public:
    using AccountError::AccountError;
};

// The service was unreachable or failed transiently: the stored session stays valid.
class TransportError : public AccountError {
public:
    using AccountError::AccountError;
};

// The answer was malformed or unsafe: the stored session is not invalidated.
class ProtocolError : public AccountError {
public:
    using AccountError::AccountError;
};

}  // namespace korva::services
