#pragma once
// Web requests without a thread per request: every transfer runs on one curl multi handle that the
// frame drives (no blocking), and results come back on the main thread at the start of a frame.
// Results finished by the same frame are delivered in the order their requests were made.
//
//   auto& web = engine::WebClient::Of(ctx);
//   web.GetText("http://host:8080/config", [](const engine::WebResult& r) { ... });
//
// Only http://, https:// and file:// addresses are taken; redirects may go to http(s) only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Event.h"

namespace engine {

class Context;
class Texture;

using WebRequestId = uint64_t;  // 0: no request was made

struct WebResult {
    WebRequestId id = 0;
    std::string url;
    bool ok = false;
    long status = 0;             // HTTP status; 0 for file:// and for network errors
    std::string error;           // when !ok: "HTTP 404", the network's reason, "timed out", "cancelled"...
    std::string body;
    std::shared_ptr<Texture> texture;  // GetPicture only: the decoded picture (null when !ok)
};

struct WebOptions {
    int timeoutMs = 10000;             // the whole transfer
    int connectTimeoutMs = 5000;
    size_t maxBytes = 16u << 20;       // a longer body fails the request
};

// True for an address the client takes: http:// or https:// with a host, or file:// with a path.
bool IsFetchableAddress(std::string_view url);

class WebClient {
public:
    using Done = std::function<void(const WebResult&)>;

    // The context's client, hooked to its frame on first use.
    static WebClient& Of(Context& ctx);

    WebClient();
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // 0 (and `error` set when given) for an address that is not taken: nothing is called then.
    WebRequestId GetText(const std::string& url, Done done, WebOptions options = {}, std::string* error = nullptr);
    // As GetText; a body that is not a picture fails with "not a picture".
    WebRequestId GetPicture(const std::string& url, Done done, WebOptions options = {}, std::string* error = nullptr);

    // Drops a running request: its callback is never called. False when it is unknown or done.
    bool Cancel(WebRequestId id);

    // Moves the transfers on without blocking and delivers the finished ones. The frame calls it;
    // tests may call it directly.
    void Poll();
    // Polls until nothing is running or `maxMs` passed (tests and tools; never from a frame).
    void PollUntilIdle(int maxMs);

    size_t running() const { return requests_.size(); }

    struct Request;  // one transfer (WebClient.cpp)

private:
    WebRequestId Start(const std::string& url, Done done, WebOptions options, bool picture, std::string* error);
    void Attach(Context& ctx);

    void* multi_ = nullptr;  // CURLM*
    std::map<WebRequestId, std::unique_ptr<Request>> requests_;
    WebRequestId nextId_ = 1;
    Context* ctx_ = nullptr;
    EventToken frameToken_;
    bool delivering_ = false;
};

}  // namespace engine
