#include "core/curl_transfer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/ascii.h"
#include "core/errors.h"

namespace korva::core {

namespace {

// libcurl hands over up to this much per callback; the transfer pauses the socket when this
// much is waiting unread, so memory stays bounded whatever the reader's pace.
constexpr long RECEIVE_BUFFER = 256 * 1024;
constexpr std::size_t PAUSE_AT = 1024 * 1024;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Each thread drives its transfers through one multi handle, which owns the thread's cache of
// open connections: consecutive requests to a host reuse the connection.
struct ThreadMulti {
    CURLM* multi;
    ThreadMulti() : multi((global_init(), curl_multi_init())) {
        if (!multi) throw RuntimeError("Cannot start the HTTPS client");
    }
    ~ThreadMulti() { curl_multi_cleanup(multi); }
};

CURLM* thread_multi() {
    thread_local ThreadMulti state;
    return state.multi;
}

void collect_finished(CURLM* multi) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CurlTransfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
        if (transfer) transfer->finish(message->data.result);
    }
}

// A header field without the spaces and tabs around it and the line end after it.
std::string strip_ows(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

template <typename T>
void set(CURL* easy, CURLoption option, T value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK) throw RuntimeError("HTTPS client option refused");
}

}  // namespace

CurlTransfer::CurlTransfer(const HttpRequest& request, double timeout_seconds, const TransportOptions& transport)
    : host_(origin(request.url).host),
      timeout_(std::chrono::milliseconds(static_cast<long long>(timeout_seconds * 1000))) {
    CURLM* multi = thread_multi();
    easy_.reset(curl_easy_init());
    if (!easy_) throw RuntimeError("Cannot start the HTTPS client");
    CURL* easy = easy_.get();

    set(easy, CURLOPT_URL, request.url.c_str());
    set(easy, CURLOPT_PROTOCOLS_STR, "https");
    set(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(easy, CURLOPT_FOLLOWLOCATION, 0L);
    set(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    set(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    set(easy, CURLOPT_NOSIGNAL, 1L);
    set(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(1, timeout_.count())));
    set(easy, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER);
    set(easy, CURLOPT_ERRORBUFFER, error_);
    set(easy, CURLOPT_PRIVATE, static_cast<void*>(this));
    set(easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::on_header);
    set(easy, CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::on_body);
    set(easy, CURLOPT_WRITEDATA, static_cast<void*>(this));
    // A request without options of its own takes the process's default (a development network).
    const TransportOptions options = effective_transport(transport);
    if (!options.extra_ca_file.empty()) set(easy, CURLOPT_CAINFO, options.extra_ca_file.c_str());
    for (const auto& [host, address] : options.pins) append(resolve_list_, host + ":443:" + address);
    if (resolve_list_) set(easy, CURLOPT_RESOLVE, resolve_list_.get());

    if (request.method == "GET") {
        set(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        set(easy, CURLOPT_NOBODY, 1L);
    } else {
        set(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // A POST, PUT or PATCH always states its body's length, an empty one too: without it the
    // server cannot tell where the request ends and waits for a body that never comes.
    bool sends_body = request.body || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    if (sends_body) {
        const std::string empty;
        const std::string& body = request.body ? *request.body : empty;
        set(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        set(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
        if (request.method != "POST") set(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    append(header_list_, "Expect:");
    bool has_agent = false;
    for (const auto& [name, value] : request.headers) {
        append(header_list_, name + ": " + value);
        has_agent = has_agent || ascii_lower(name) == "user-agent";
    }
    if (!has_agent) append(header_list_, "User-Agent: KORVA-Launcher");
    set(easy, CURLOPT_HTTPHEADER, header_list_.get());

    last_activity_ = std::chrono::steady_clock::now();
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) throw RuntimeError("Cannot start the HTTPS request");
    added_ = true;
}

CurlTransfer::~CurlTransfer() {
    if (added_) curl_multi_remove_handle(thread_multi(), easy_.get());
}

void CurlTransfer::append(List& list, const std::string& item) {
    // On failure libcurl leaves the list as it was, still ours to free.
    curl_slist* head = curl_slist_append(list.get(), item.c_str());
    if (!head) throw RuntimeError("Cannot start the HTTPS request");
    if (head != list.get()) list.reset(head);
}

void CurlTransfer::finish(CURLcode result) {
    done_ = true;
    result_ = result;
}

std::size_t CurlTransfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    std::string_view line(data, size * count);
    t->last_activity_ = std::chrono::steady_clock::now();
    if (line.starts_with("HTTP/")) {
        // A new status line: an interim (1xx) answer's headers are forgotten.
        t->headers_.clear();
        std::size_t space = line.find(' ');
        std::string rest = strip_ows(space == std::string_view::npos ? std::string_view() : line.substr(space + 1));
        t->status_ = std::atoi(rest.c_str());
        std::size_t reason = rest.find(' ');
        t->reason_ = reason == std::string::npos ? std::string() : rest.substr(reason + 1);
    } else if (line == "\r\n" || line == "\n") {
        if (t->status_ >= 200) t->headers_done_ = true;
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        t->headers_.emplace(ascii_lower(strip_ows(line.substr(0, colon))), strip_ows(line.substr(colon + 1)));
    }
    return size * count;
}

std::size_t CurlTransfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    if (t->buffered() >= PAUSE_AT) {
        t->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (t->read_pos_ > 0 && t->read_pos_ >= t->buffer_.size() / 2) {
        t->buffer_.erase(0, t->read_pos_);
        t->read_pos_ = 0;
    }
    t->buffer_.append(data, size * count);
    t->last_activity_ = std::chrono::steady_clock::now();
    return size * count;
}

template <typename Ready>
void CurlTransfer::pump(Ready ready) {
    CURLM* multi = thread_multi();
    last_activity_ = std::chrono::steady_clock::now();
    while (!ready() && !done_) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) throw RuntimeError("HTTPS client failure");
        collect_finished(multi);
        if (ready() || done_) break;
        const auto now = std::chrono::steady_clock::now();
        auto idle = now - last_activity_;
        if (idle >= timeout_ || now >= deadline_) throw TimeoutError("Timed out waiting for " + host_);
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::min(timeout_ - idle, deadline_ - now));
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::clamp<long long>(wait.count(), 1, 1000)), nullptr);
    }
}

void CurlTransfer::raise_failure() const {
    std::string detail = error_[0] ? std::string(error_) : std::string(curl_easy_strerror(result_));
    if (result_ == CURLE_OPERATION_TIMEDOUT) throw TimeoutError("Timed out waiting for " + host_ + ": " + detail);
    throw UrlError("Request to " + host_ + " failed: " + detail);
}

void CurlTransfer::wait_for_headers() {
    pump([this] { return headers_done_; });
    if (!headers_done_) {
        if (result_ != CURLE_OK) raise_failure();
        throw UrlError("Request to " + host_ + " failed: no response");
    }
}

std::size_t CurlTransfer::read_some(char* buffer, std::size_t capacity) {
    if (capacity == 0) return 0;
    if (buffered() == 0 && !done_) {
        if (paused_) {
            paused_ = false;
            curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
        }
        pump([this] { return buffered() > 0; });
    }
    if (buffered() == 0) {
        if (result_ != CURLE_OK) raise_failure();
        return 0;
    }
    std::size_t n = std::min(capacity, buffered());
    std::memcpy(buffer, buffer_.data() + read_pos_, n);
    read_pos_ += n;
    if (paused_ && buffered() < PAUSE_AT / 2) {
        paused_ = false;
        curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
    }
    return n;
}

}  // namespace korva::core
