#pragma once
// The one error hierarchy of the launcher. Every failure is an exception whose what() is the
// message meant for the person who reads it; worker threads catch std::exception and pass
// what() to the window.

#include <map>
#include <stdexcept>
#include <string>

namespace korva {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bad input or a failed check.
class ValueError : public Error {
public:
    using Error::Error;
};

class TimeoutError : public Error {
public:
    using Error::Error;
};

// An operating-system failure on a file or directory; keeps the OS error code and its text.
// A full disk is reported as one of these.
class FileSystemError : public Error {
public:
    FileSystemError(int code, const std::string& message);
    // Builds "<context>: <strerror(code)>" and keeps the code.
    static FileSystemError from_errno(int code, const std::string& context);

    int code() const noexcept { return code_; }

private:
    int code_;
};

class RuntimeError : public Error {
public:
    using Error::Error;
};

class PermissionError : public Error {
public:
    using Error::Error;
};

class NotFoundError : public Error {
public:
    using Error::Error;
};

// A URL that is refused or cannot be reached.
class UrlError : public Error {
public:
    using Error::Error;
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
