#pragma once
// One HTTPS exchange on libcurl, driven by its reader: the body is pulled block by block, so
// the caller's limits and time budgets apply while the bytes arrive. Redirects are never
// followed here. Transfers of one thread share that thread's connections.

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/https.h"

namespace korva::core {

class CurlTransfer {
public:
    CurlTransfer(const HttpRequest& request, double timeout_seconds, const TransportOptions& transport);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Blocks until the final response's status line and headers have arrived.
    void wait_for_headers();

    int status() const { return status_; }
    const std::string& reason() const { return reason_; }
    const ResponseHeaders& headers() const { return headers_; }
    std::size_t read_some(char* buffer, std::size_t capacity);
    // From now on a read also ends with TimeoutError once `deadline` has passed, however
    // steadily bytes arrive: for reads that have a whole budget of their own.
    void set_deadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }

    // Called by the thread's driver when libcurl reports the transfer finished.
    void finish(CURLcode result);

private:
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);

    // Runs libcurl until `ready()` holds or the transfer ends; throws TimeoutError when nothing
    // arrives for a whole time-out, or when the deadline passes.
    template <typename Ready>
    void pump(Ready ready);
    void raise_failure() const;
    std::size_t buffered() const { return buffer_.size() - read_pos_; }

    struct EasyCleanup {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct ListCleanup {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    using List = std::unique_ptr<curl_slist, ListCleanup>;
    static void append(List& list, const std::string& item);

    // The lists outlive the handle that points at them: members go in reverse order.
    List header_list_;
    List resolve_list_;
    std::unique_ptr<CURL, EasyCleanup> easy_;
    bool added_ = false;  // to the thread's multi handle
    std::string host_;
    std::chrono::milliseconds timeout_;
    std::chrono::steady_clock::time_point last_activity_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    char error_[CURL_ERROR_SIZE] = {};

    int status_ = 0;
    std::string reason_;
    ResponseHeaders headers_;
    bool headers_done_ = false;
    bool done_ = false;
    bool paused_ = false;
    CURLcode result_ = CURLE_OK;
    std::string buffer_;
    std::size_t read_pos_ = 0;
};

}  // namespace korva::core
