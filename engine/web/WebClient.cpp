/*
 * Runs web requests on one curl multi handle without blocking the frame. Start checks the address,
 * sets up an easy handle and stores a Request under a rising id; from then on Poll moves the
 * transfers, collects the ones curl reports as done and calls their callbacks. Curl keeps raw
 * pointers into each Request, so its easy handle has to be cleaned up before the Request is freed.
 * Callbacks run inside Poll, on the thread that called it, and may start or cancel other requests.
 */
#include "engine/web/WebClient.h"

#include <curl/curl.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/Context.h"
#include "engine/render/Image.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool IsFetchableAddress(std::string_view url) {
    for (char c : url) {
        // The cast keeps bytes above 0x7f from turning negative where char is signed; without it
        // they would count as control characters and be refused.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '"') return false;
    }
    size_t rest = 0;
    if (StartsWith(url, "http://")) rest = 7;
    else if (StartsWith(url, "https://")) rest = 8;
    else if (StartsWith(url, "file://")) return url.size() > 7;
    else return false;
    return url.size() > rest && url[rest] != '/';
}

// Lives on the heap so that its address stays the same when ownership moves into the map; curl
// holds pointers to the object and to errorBuffer.
struct WebClient::Request {
    WebRequestId id = 0;
    CURL* easy = nullptr;
    std::string url;
    Done done;
    bool picture = false;
    size_t maxBytes = 0;
    bool tooLarge = false;
    bool finished = false;
    CURLcode code = CURLE_OK;
    std::string body;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<WebClient::Request*>(user);
    const size_t n = size * count;
    // Tested before appending, so the body never grows past maxBytes. With a limit of 16 and 10
    // bytes held, a chunk of 6 fits and a chunk of 7 ends the transfer.
    if (r->body.size() + n > r->maxBytes) {
        r->tooLarge = true;
        return 0;  // curl stops the transfer with a write error
    }
    r->body.append(data, n);
    return n;
}

}  // namespace

// Only a client reached through here is hooked to the frame; one constructed directly has to be
// polled by hand.
WebClient& WebClient::Of(Context& ctx) {
    WebClient& client = ctx.Static<WebClient>();
    if (!client.ctx_) client.Attach(ctx);
    return client;
}

WebClient::WebClient() {
    curl_global_init(CURL_GLOBAL_DEFAULT);  // reference-counted and thread-safe in the curl we build on
    multi_ = curl_multi_init();
}

WebClient::~WebClient() {
    // The subscribed lambda captures `this`, so it has to go before the members it uses.
    if (ctx_ && frameToken_) ctx_->onNetworkDispatch.Unsubscribe(frameToken_);
    for (auto& [id, r] : requests_) {
        // Requests still running are dropped without calling their callbacks. Each easy handle
        // leaves the multi handle before either is cleaned up.
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), r->easy);
        curl_easy_cleanup(r->easy);
    }
    requests_.clear();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curl_global_cleanup();
}

void WebClient::Attach(Context& ctx) {
    ctx_ = &ctx;
    // First in the frame, beside the network's messages, so Update sees the results.
    frameToken_ = ctx.onNetworkDispatch.Subscribe([this] { Poll(); });
}

WebRequestId WebClient::GetText(const std::string& url, Done done, WebOptions options, std::string* error) {
    return Start(url, std::move(done), options, false, error);
}

WebRequestId WebClient::GetPicture(const std::string& url, Done done, WebOptions options, std::string* error) {
    return Start(url, std::move(done), options, true, error);
}

// Returns 0 on failure with nothing stored in requests_, so `done` is then never called. An id is
// used up even if adding the handle fails, which leaves a gap but never a repeat.
WebRequestId WebClient::Start(const std::string& url, Done done, WebOptions options, bool picture, std::string* error) {
    if (!IsFetchableAddress(url)) {
        if (error) *error = "not an http, https or file address: " + url;
        return 0;
    }
    if (!multi_) {
        if (error) *error = "web requests are not available";
        return 0;
    }
    CURL* easy = curl_easy_init();
    if (!easy) {
        if (error) *error = "web requests are not available";
        return 0;
    }
    auto r = std::make_unique<Request>();
    r->id = nextId_++;
    r->easy = easy;
    r->url = url;
    r->done = std::move(done);
    r->picture = picture;
    r->maxBytes = options.maxBytes;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A redirect from a web server must never reach into the player's files.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeoutMs));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    // Keeps curl from using signals for its timeouts, which would affect the whole process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, r.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r->errorBuffer);
    // Lets Poll get from a finished easy handle back to its Request.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, r.get());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Tumbletown");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        if (error) *error = "web requests are not available";
        return 0;
    }
    const WebRequestId id = r->id;
    requests_.emplace(id, std::move(r));
    return id;
}

// Also works from inside a callback: a finished request still waiting its turn is erased here and
// Poll skips it. The request being delivered has already left the map, so cancelling that one
// returns false.
bool WebClient::Cancel(WebRequestId id) {
    auto it = requests_.find(id);
    if (it == requests_.end()) return false;
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), it->second->easy);
    curl_easy_cleanup(it->second->easy);
    requests_.erase(it);
    return true;
}

void WebClient::Poll() {
    // A callback that calls Poll again returns here, so deliveries don't nest.
    if (!multi_ || requests_.empty() || delivering_) return;
    CURLM* multi = static_cast<CURLM*>(multi_);
    int stillRunning = 0;
    curl_multi_perform(multi, &stillRunning);
    int left = 0;
    bool any = false;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Request* r = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
        if (!r) continue;
        // Only marked here: removing the easy handle now would invalidate the message curl just
        // returned.
        r->finished = true;
        r->code = msg->data.result;
        any = true;
    }
    if (!any) return;

    // The map is sorted by id, which gives the order the requests were made. Ids are copied
    // because callbacks may change the map, which could invalidate an iterator held across them.
    std::vector<WebRequestId> finished;
    for (auto& [id, r] : requests_) {
        if (r->finished) finished.push_back(id);
    }
    delivering_ = true;
    for (WebRequestId id : finished) {
        auto it = requests_.find(id);
        if (it == requests_.end()) continue;  // cancelled by an earlier callback of this frame
        std::unique_ptr<Request> r = std::move(it->second);
        requests_.erase(it);
        WebResult result;
        result.id = r->id;
        result.url = r->url;
        // Must be read before the cleanup below, which frees the handle that holds it.
        curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &result.status);
        curl_multi_remove_handle(multi, r->easy);
        curl_easy_cleanup(r->easy);
        r->easy = nullptr;
        if (r->code == CURLE_OPERATION_TIMEDOUT) {
            result.error = "timed out";
        } else if (r->tooLarge) {
            // Tested ahead of the general curl failure, since refusing a chunk in WriteBody also
            // makes curl report a write error.
            result.error = "answer too large";
        } else if (r->code != CURLE_OK) {
            result.error = r->errorBuffer[0] ? r->errorBuffer : curl_easy_strerror(r->code);
        } else if (result.status >= 400) {
            result.error = "HTTP " + std::to_string(result.status);
        } else {
            result.ok = true;
            result.body = std::move(r->body);
        }
        // A picture that decodes keeps its raw bytes in result.body beside the texture; one that
        // doesn't loses both, though the status stays.
        if (result.ok && r->picture) {
            Image image;
            std::string why;
            if (Image::LoadFromMemory(reinterpret_cast<const uint8_t*>(result.body.data()), result.body.size(), image,
                                      &why) &&
                !image.empty()) {
                result.texture = std::make_shared<Texture>(std::move(image));
                result.texture->name = result.url;
            } else {
                result.ok = false;
                result.error = "not a picture";
                result.body.clear();
            }
        }
        // By now the request is out of the map and its handle is freed, so running() no longer
        // counts it.
        if (r->done) r->done(result);
    }
    delivering_ = false;
}

void WebClient::PollUntilIdle(int maxMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (!requests_.empty() && std::chrono::steady_clock::now() < end) {
        Poll();
        if (requests_.empty()) break;
        int numfds = 0;
        // Sleeps until a transfer has something to do or about 10 ms pass, so the loop doesn't
        // spin. The deadline is checked between rounds, so a wait or a slow callback can overrun
        // maxMs.
        curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, 10, &numfds);
    }
}

}  // namespace engine
