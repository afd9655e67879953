#pragma once
// In-process HTTPS servers for tests: each host has its own name, its own loopback address on
// port 443 and a certificate from a CA made for the test. Tests add routes per host and read
// the request log afterwards.

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/transport_options.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace korva::test {

struct LoggedRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;
    int remote_port = 0;  // the client's side of the connection: equal ports, one connection

    bool has_header(const std::string& name) const { return headers.find(name) != headers.end(); }
};

class TlsHost {
public:
    // Listens on `address` when one is given, else on the next free loopback address. With
    // `connections`, it serves that many open connections at once and keeps each open for any
    // number of requests, as a CDN does; else a few, for five requests each.
    TlsHost(const TestCa& ca, std::string name, std::string address = {}, std::size_t connections = 0);
    ~TlsHost();
    TlsHost(const TlsHost&) = delete;
    TlsHost& operator=(const TlsHost&) = delete;

    const std::string& name() const { return name_; }
    const std::string& address() const { return address_; }
    std::string url(std::string_view path) const { return "https://" + name_ + std::string(path); }

    // Custom routes: server().Get("/x", handler) and so on.
    httplib::Server& server() { return *server_; }

    // GET of fixed bytes, with Range requests answered as partial content.
    void serve(const std::string& path, std::string body, std::string content_type = "application/octet-stream");
    // A redirect answer.
    void redirect(const std::string& path, const std::string& location, int status = 302);
    // A status with a body.
    void fail(const std::string& path, int status, std::string body);
    // Sends `head` of a declared `declared_size`-byte body, then waits `stall` before ending the
    // connection without the rest: a stalled peer with a long stall, a dropped one with none.
    void cut_off(const std::string& path, std::string head, std::size_t declared_size,
                 std::chrono::milliseconds stall = std::chrono::milliseconds(0));

    std::vector<LoggedRequest> requests() const;
    std::size_t request_count() const;

    // Stops listening and waits until every request in flight is answered and every server
    // thread has ended; a stopped host runs no handler again. A service whose handlers read its
    // own state calls this before that state goes. Idempotent.
    void stop();

private:
    void start(const std::string& fixed_address);
    void listen();

    std::string name_;
    std::string address_;
    Leaf leaf_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<LoggedRequest> log_;
};

class TlsBench {
public:
    TlsBench();
    // A bench whose CA is kept in `ca_dir` across runs (TestCa::kept_in), and whose hosts take
    // the address `plan` gives for their name (empty: the next free one).
    using AddressPlan = std::function<std::string(const std::string& name)>;
    TlsBench(const std::filesystem::path& ca_dir, AddressPlan plan);

    // Starts a host of that name on its planned address, else a free loopback address.
    TlsHost& add_host(const std::string& name);
    // Hosts added from now on serve like a CDN (see TlsHost): for benchmarks of many requests.
    void serve_like_a_cdn(std::size_t connections) { cdn_connections_ = connections; }
    TlsHost& host(const std::string& name);

    // Stops every host (TlsHost::stop): for a fixture whose own members its handlers read.
    void stop();

    // Trusts the test CA and pins every host to its address.
    core::TransportOptions transport() const;
    const std::filesystem::path& ca_file() const { return ca_.ca_file(); }

private:
    TempDir dir_;
    TestCa ca_;
    AddressPlan plan_;
    std::size_t cdn_connections_ = 0;
    std::vector<std::unique_ptr<TlsHost>> hosts_;
};

}  // namespace korva::test
