#include "support/tls_bench.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

namespace korva::test {

namespace {

// Each test runs in its own process and several run at once: hosts take the next loopback
// address whose port 443 is free. SO_REUSEPORT is left off so a taken address really fails.
std::atomic<unsigned> next_address{static_cast<unsigned>(::getpid()) * 7u};

std::string loopback_address(unsigned n) {
    n %= 250u * 250u;
    return "127.0." + std::to_string(n / 250 + 1) + "." + std::to_string(n % 250 + 2);
}

}  // namespace

TlsHost::TlsHost(const TestCa& ca, std::string name, std::string address, std::size_t connections)
    : name_(std::move(name)), leaf_(ca.issue(name_)) {
    server_ = std::make_unique<httplib::SSLServer>(leaf_.cert.get(), leaf_.key.get());
    if (connections > 0) {
        server_->new_task_queue = [connections] { return new httplib::ThreadPool(connections); };
        server_->set_keep_alive_max_count(1'000'000);
    }
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Idle client connections are let go quickly, so stopping a host does not wait long.
    server_->set_keep_alive_timeout(1);
    // Headers and body go out in separate writes; without this, small answers wait for the
    // client's delayed acknowledgement.
    server_->set_tcp_nodelay(true);
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(mutex_);
        log_.push_back({req.method, req.path, req.headers, req.remote_port});
        return httplib::Server::HandlerResponse::Unhandled;
    });
    start(address);
}

TlsHost::~TlsHost() {
    stop();
}

void TlsHost::stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    // Returns once the server's worker threads are joined: no handler runs any more.
    thread_.join();
}

// Starts the listening loop and returns once it runs: a stop before that would be lost.
void TlsHost::listen() {
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TlsHost::start(const std::string& fixed_address) {
    if (!fixed_address.empty()) {
        if (!server_->bind_to_port(fixed_address, 443))
            throw std::runtime_error("cannot listen on " + fixed_address + ":443 for " + name_ +
                                     " (taken by another program, or not running as root)");
        address_ = fixed_address;
        listen();
        return;
    }
    for (int attempt = 0; attempt < 500; ++attempt) {
        std::string address = loopback_address(next_address++);
        if (server_->bind_to_port(address, 443)) {
            address_ = address;
            listen();
            return;
        }
    }
    throw std::runtime_error("no free loopback address for test host " + name_);
}

void TlsHost::serve(const std::string& path, std::string body, std::string content_type) {
    server_->Get(path, [body = std::move(body), content_type](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, content_type);
    });
}

void TlsHost::redirect(const std::string& path, const std::string& location, int status) {
    auto handler = [location, status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_header("Location", location);
    };
    server_->Get(path, handler);
    server_->Post(path, handler);
}

void TlsHost::fail(const std::string& path, int status, std::string body) {
    server_->Get(path, [status, body = std::move(body)](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "text/plain");
    });
}

void TlsHost::cut_off(const std::string& path, std::string head, std::size_t declared_size,
                      std::chrono::milliseconds stall) {
    server_->Get(path, [head = std::move(head), declared_size, stall](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(declared_size, "application/octet-stream",
                                 [head, stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset < head.size()) {
                                         sink.write(head.data() + offset, head.size() - offset);
                                         return true;
                                     }
                                     std::this_thread::sleep_for(stall);
                                     return false;  // ends the connection short of the declared size
                                 });
    });
}

std::vector<LoggedRequest> TlsHost::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::size_t TlsHost::request_count() const {
    std::lock_guard lock(mutex_);
    return log_.size();
}

TlsBench::TlsBench() : ca_(dir_ / "test-ca.pem") {}

TlsBench::TlsBench(const std::filesystem::path& ca_dir, AddressPlan plan)
    : ca_(TestCa::kept_in(ca_dir)), plan_(std::move(plan)) {}

TlsHost& TlsBench::add_host(const std::string& name) {
    hosts_.push_back(std::make_unique<TlsHost>(ca_, name, plan_ ? plan_(name) : std::string(), cdn_connections_));
    return *hosts_.back();
}

TlsHost& TlsBench::host(const std::string& name) {
    for (auto& h : hosts_)
        if (h->name() == name) return *h;
    throw std::out_of_range("no test host " + name);
}

void TlsBench::stop() {
    for (auto& h : hosts_) h->stop();
}

core::TransportOptions TlsBench::transport() const {
    core::TransportOptions options;
    options.extra_ca_file = ca_.ca_file();
    for (const auto& h : hosts_) options.pins[h->name()] = h->address();
    return options;
}

}  // namespace korva::test
