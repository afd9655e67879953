/*
 * Makes loopback connections behave like a slow link for the benchmarks. Each LatencyProxy listens
 * on its own 127.9.x.y address and hands every accepted connection to a Session, which forwards it
 * to a fixed upstream loopback address. A Session runs four threads, a reader and a writer for
 * each direction, and holds each piece back until the arrival time that Line::send gives it.
 * SlowNetwork builds one Line for all of its proxies, so every connection shares the same
 * bandwidth in each direction. It points each pinned host at a proxy placed in front of that
 * host's original address.
 */
#include "slow_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <sstream>
#include <stdexcept>

namespace korva::bench {

namespace {

using Clock = std::chrono::steady_clock;

// The receive buffer size: each recv yields at most one piece, and each piece gets a single
// arrival time.
constexpr std::size_t PIECE = 16 * 1024;
// Unsent data a direction of the line queues before its senders wait: a short router queue.
constexpr auto LINE_QUEUE = std::chrono::milliseconds(20);
// Data in flight per direction of one connection when the line has no cap.
constexpr std::size_t MAX_IN_FLIGHT = 8 * 1024 * 1024;

// Starting from the process id spreads processes with different ids over the 62,500 proxy
// addresses.
std::atomic<unsigned> next_address{static_cast<unsigned>(::getpid()) * 13u};

void no_delay(int fd) {
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// The port is always 443, and anything that is not IPv4 text beginning with "127." throws, so
// proxies only bind or connect on loopback.
sockaddr_in socket_address(const std::string& address) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(443);
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 || address.rfind("127.", 0) != 0)
        throw std::runtime_error("not a loopback address: " + address);
    return where;
}

// Loops because send may take only part of the data. MSG_NOSIGNAL makes a closed peer return an
// error rather than raise SIGPIPE, and an error or a zero-byte send gives false.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string LinkShape::describe() const {
    std::ostringstream text;
    // The round trip is twice the one-way delay.
    text << 2 * one_way_delay.count() / 1000.0 << " ms round trip, ";
    if (megabits_per_second > 0)
        text << megabits_per_second << " Mbit/s";
    else
        text << "no bandwidth cap";
    return text.str();
}

// Answers when the bytes reach the far side. Uncapped, that is now plus the delay. Capped, free_at
// records when the line finishes what is already queued; at 10 Mbit/s a 16 KiB piece adds
// 16384*8/1e7 ≈ 13.1 ms. While free_at is more than LINE_QUEUE ahead, the caller sleeps without
// the lock, so the queue stays short.
Clock::time_point Line::send(bool upstream, std::size_t bytes) {
    std::unique_lock lock(mutex_);
    auto now = Clock::now();
    if (shape_.megabits_per_second <= 0) return now + shape_.one_way_delay;
    Clock::time_point& free_at = free_at_[upstream ? 1 : 0];
    while (free_at - now > LINE_QUEUE) {
        const auto wait = free_at - now - LINE_QUEUE;
        lock.unlock();
        std::this_thread::sleep_for(wait);
        lock.lock();
        now = Clock::now();
    }
    const auto sending =
        std::chrono::duration<double>(static_cast<double>(bytes) * 8 / (shape_.megabits_per_second * 1e6));
    // Taking the later of now and free_at keeps an idle line from saving up unused sending time.
    free_at = std::max(now, free_at) + std::chrono::duration_cast<Clock::duration>(sending);
    return free_at + shape_.one_way_delay;
}

// One proxied connection: each direction has a reader that stamps what it reads with its arrival
// time and a writer that hands it on when that time comes.
struct LatencyProxy::Session {
    struct Direction {
        int from = -1, to = -1;
        bool upstream = false;
        Clock::time_point earliest{};  // no data arrives before this
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::pair<Clock::time_point, std::string>> pieces;
        // Bytes held in pieces. The reader waits once this reaches MAX_IN_FLIGHT, though it may go
        // over by up to one piece.
        std::size_t queued = 0;
        bool ended = false;   // the reader saw the end: the writer finishes the queue, then ends
        bool broken = false;  // the writer cannot write: the reader stops
    };

    Line& line;
    int client, server;
    Direction directions[2];
    std::thread threads[4];
    // Counts threads still running. finished() becomes true once all four have returned, and
    // accept_loop then drops the session.
    std::atomic<int> running{4};

    Session(Line& l, int c, int s) : line(l), client(c), server(s) {
        directions[0].from = client;
        directions[0].to = server;
        directions[0].upstream = true;
        // The client's connect returned at once, on loopback; a real one takes a round trip
        // before its first data leaves, which then takes the one-way delay to arrive.
        directions[0].earliest = Clock::now() + 3 * line.shape().one_way_delay;
        directions[1].from = server;
        directions[1].to = client;
        for (int i = 0; i < 2; ++i) {
            threads[2 * i] = std::thread([this, i] { read(directions[i]); });
            threads[2 * i + 1] = std::thread([this, i] { write(directions[i]); });
        }
    }

    // Shutting down the sockets unblocks recv, and setting the flags wakes the condition waits.
    // The descriptors are closed only after the joins, so no thread still uses them.
    ~Session() {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        for (auto& d : directions) {
            std::lock_guard lock(d.mutex);
            d.broken = d.ended = true;
            d.changed.notify_all();
        }
        for (std::thread& t : threads) t.join();
        ::close(client);
        ::close(server);
    }

    bool finished() const { return running.load() == 0; }

    void read(Direction& d) {
        std::string buffer(PIECE, '\0');
        while (true) {
            const ssize_t n = ::recv(d.from, buffer.data(), buffer.size(), 0);
            std::unique_lock lock(d.mutex);
            if (n <= 0 || d.broken) {
                d.ended = true;
                d.changed.notify_all();
                break;
            }
            lock.unlock();
            // Line::send may sleep, so it is called without the direction's lock. The max with
            // earliest holds the client's first data behind the simulated handshake.
            const auto arrival = std::max(d.earliest, line.send(d.upstream, static_cast<std::size_t>(n)));
            lock.lock();
            d.changed.wait(lock, [&] { return d.queued < MAX_IN_FLIGHT || d.broken; });
            d.pieces.emplace_back(arrival, buffer.substr(0, static_cast<std::size_t>(n)));
            d.queued += static_cast<std::size_t>(n);
            d.changed.notify_all();
        }
        --running;
    }

    void write(Direction& d) {
        while (true) {
            std::unique_lock lock(d.mutex);
            // When the reader has ended but pieces remain, the writer sends them all before
            // shutting down.
            d.changed.wait(lock, [&] { return !d.pieces.empty() || d.ended; });
            if (d.pieces.empty()) {
                // Everything sent: the far side sees the end as the near side did.
                ::shutdown(d.to, SHUT_WR);
                break;
            }
            auto [arrival, data] = std::move(d.pieces.front());
            d.pieces.pop_front();
            lock.unlock();
            // Sleeping outside the lock lets the reader keep queueing meanwhile.
            std::this_thread::sleep_until(arrival);
            const bool written = write_all(d.to, data.data(), data.size());
            lock.lock();
            d.queued -= data.size();
            d.changed.notify_all();
            // Shutting down the source's read side makes the reader's recv return, so the reader
            // stops as well.
            if (!written) {
                d.broken = true;
                ::shutdown(d.from, SHUT_RD);
                break;
            }
        }
        --running;
    }
};

LatencyProxy::LatencyProxy(Line& line, std::string upstream) : line_(line), upstream_(std::move(upstream)) {
    // Checks the upstream address here, so a non-loopback address throws from the constructor
    // instead of failing on every accept.
    socket_address(upstream_);
    for (int attempt = 0; attempt < 500 && listener_ < 0; ++attempt) {
        const unsigned n = next_address++ % (250u * 250u);
        const std::string address = "127.9." + std::to_string(n / 250 + 1) + "." + std::to_string(n % 250 + 2);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        const sockaddr_in where = socket_address(address);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 && ::listen(fd, 128) == 0) {
            listener_ = fd;
            address_ = address;
        } else {
            ::close(fd);
        }
    }
    if (listener_ < 0) throw std::runtime_error("no free loopback address for a latency proxy");
    // The destructor writes one byte into this pipe, which wakes poll and ends accept_loop.
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("cannot make the proxy's wake-up pipe");
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The acceptor is joined before the sessions are cleared, so no new session can be added during
// the clear; each Session's destructor joins its own threads.
LatencyProxy::~LatencyProxy() {
    (void)!::write(wake_[1], "x", 1);
    acceptor_.join();
    sessions_.clear();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void LatencyProxy::accept_loop() {
    while (true) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Failed polls, such as those interrupted by a signal, are retried.
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in where = socket_address(upstream_);
        if (::connect(server, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
            std::fprintf(stderr, "latency proxy: cannot reach %s\n", upstream_.c_str());
            ::close(server);
            ::close(client);
            continue;
        }
        no_delay(client);
        no_delay(server);
        // Counts only connections whose upstream connect succeeded.
        ++connections_;
        std::lock_guard lock(mutex_);
        // Finished sessions are pruned only when a new connection arrives.
        std::erase_if(sessions_, [](const std::shared_ptr<Session>& s) { return s->finished(); });
        sessions_.push_back(std::make_shared<Session>(line_, client, server));
    }
}

// One proxy is made per pin, and the pin's address in the copied transport is replaced by that
// proxy's address.
SlowNetwork::SlowNetwork(const core::TransportOptions& direct, LinkShape shape) : line_(shape), transport_(direct) {
    for (auto& [host, address] : transport_.pins) {
        proxies_.push_back(std::make_unique<LatencyProxy>(line_, address));
        address = proxies_.back()->address();
    }
}

// Gives one " --resolve host:443:address" per pin, each with a leading space; with no pins the
// result is empty.
std::string curl_resolve(const core::TransportOptions& transport) {
    std::string options;
    for (const auto& [host, address] : transport.pins) options += " --resolve " + host + ":443:" + address;
    return options;
}

std::size_t SlowNetwork::connections() const {
    std::size_t total = 0;
    for (const auto& proxy : proxies_) total += proxy->connections();
    return total;
}

// Turns "1,5,20" into {1, 5, 20}. An empty text gives an empty list, and an empty or non-numeric
// item makes std::stoi throw.
std::vector<int> parse_list(const std::string& text) {
    std::vector<int> values;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) values.push_back(std::stoi(item));
    return values;
}

}  // namespace korva::bench
