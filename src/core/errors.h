#pragma once
// The one error hierarchy of the launcher. Every failure is an exception whose what() is the
// message meant for the person who reads it; worker threads catch std::exception and pass
// what() to the window. Each error also says what kind of failure it is, decided where it is
// raised, so no one has to guess the kind from the words of a message.

#include <map>
#include <stdexcept>
#include <string>

namespace korva {

// How a failure is grouped for the player: content that failed its check, a full or missing
// disk, an unreachable service, refused access, or anything else.
enum class ErrorKind { integrity, storage, network, permission, internal };

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    virtual ErrorKind kind() const noexcept { return ErrorKind::internal; }
};

// Bad input or a failed check.
class ValueError : public Error {
public:
    using Error::Error;
};

// Content that fails its check: a digest or size other than the expected one, a damaged archive
// or file. Bad expected values themselves (a malformed digest in a manifest) are plain ValueErrors.
class IntegrityError : public ValueError {
public:
    using ValueError::ValueError;

    ErrorKind kind() const noexcept override { return ErrorKind::integrity; }
};

class TimeoutError : public Error {
public:
    using Error::Error;

    ErrorKind kind() const noexcept override { return ErrorKind::network; }
};

// An operating-system failure on a file or directory; keeps the OS error code and its text.
// A full disk is reported as one of these. Its kind follows the code: a full disk or quota is
// storage, a refused or broken connection network, denied access permission.
class FileSystemError : public Error {
public:
    FileSystemError(int code, const std::string& message);
    // Builds "<context>: <strerror(code)>" and keeps the code.
    static FileSystemError from_errno(int code, const std::string& context);

    int code() const noexcept { return code_; }
    ErrorKind kind() const noexcept override;

private:
    int code_;
};

// The disk an installation needs is missing or lacks the free space for it, whatever the code.
class StorageError : public FileSystemError {
public:
    using FileSystemError::FileSystemError;

    ErrorKind kind() const noexcept override { return ErrorKind::storage; }
};

class RuntimeError : public Error {
public:
    using Error::Error;
};

class PermissionError : public Error {
public:
    using Error::Error;

    ErrorKind kind() const noexcept override { return ErrorKind::permission; }
};

class NotFoundError : public Error {
public:
    using Error::Error;
};

// A URL that is refused or cannot be reached.
class UrlError : public Error {
public:
    using Error::Error;

    ErrorKind kind() const noexcept override { return ErrorKind::network; }
};

// A response outside 200-299. Like the URL error it derives from, it names a failed request;
// it also keeps the status, the headers and a bounded copy of the body.
class HttpError : public UrlError {
public:
    using Headers = std::multimap<std::string, std::string>;

    HttpError(int status, const std::string& message, Headers headers = {}, std::string body = {});

    int status() const noexcept { return status_; }
    const Headers& headers() const noexcept { return headers_; }
    const std::string& body() const noexcept { return body_; }

private:
    int status_;
    Headers headers_;
    std::string body_;
};

}  // namespace korva
