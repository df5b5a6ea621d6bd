/*
 * Runs the web client against an HTTP server on this machine and files in a temporary folder, and
 * checks what reaches the callbacks. A request gives an id at once, 0 if its address is refused,
 * and its outcome comes later as a WebResult while the client is polled or, in the last test,
 * while the context is stepped. Keep() appends each outcome to the fixture's `results`, so a test
 * clears that list before using it again and asserts its size before reading from it.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Context.h"
#include "engine/render/Image.h"
#include "engine/render/Texture.h"
#include "engine/web/WebClient.h"
#include "tests/store/TempDir.h"
#include "tests/web/LocalHttpServer.h"

namespace {

// Goes through a file because the bytes are taken from what WritePng writes. They are read in
// binary mode, or a platform that translates line ends could damage them.
std::string PngBytes(const std::string& dir, int w, int h) {
    engine::Image img(w, h, {200, 40, 10, 255});
    const std::string path = dir + "/p.png";
    EXPECT_TRUE(img.WritePng(path));
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WebClientTest : public ::testing::Test {
protected:
    // The order of these members matters: the picture is written into `dir`, and the server's
    // route hands out `png`. Teardown runs backwards, so the client goes before the server and the
    // folder it reads from.
    store_test::TempDir dir;
    std::string png = PngBytes(dir.path(), 3, 2);
    web_test::LocalHttpServer http{[this](httplib::Server& s) {
        s.Get("/text", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
        s.Get("/pic.png", [this](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
    }};
    engine::WebClient web;

    std::vector<engine::WebResult> results;
    engine::WebClient::Done Keep() {
        // Stores a copy, so a result can be read after its callback has returned.
        return [this](const engine::WebResult& r) { results.push_back(r); };
    }
};

TEST_F(WebClientTest, TextAndPicturesComeBackFromHttpAndFiles) {
    {
        std::ofstream(dir.path() + "/doc.json") << "{\"a\":1}";
        std::ofstream(dir.path() + "/pic.png", std::ios::binary) << png;
    }
    // A braced list is evaluated from left to right, so the ids follow the asks: text and picture
    // over HTTP at 0 and 1, text and picture from files at 2 and 3.
    const std::vector<engine::WebRequestId> ids = {
        web.GetText(http.Url("/text"), Keep()), web.GetPicture(http.Url("/pic.png"), Keep()),
        web.GetText("file://" + dir.path() + "/doc.json", Keep()), web.GetPicture("file://" + dir.path() + "/pic.png", Keep())};
    web.PollUntilIdle(5000);
    ASSERT_EQ(results.size(), 4u);
    // In the order of the asks here (results come as they finish).
    std::sort(results.begin(), results.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    // Holds after the sort only if ids grow from one request to the next.
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(results[i].id, ids[i]);
    EXPECT_TRUE(results[0].ok) << results[0].error;
    EXPECT_EQ(results[0].body, "hello");
    EXPECT_EQ(results[0].status, 200);
    EXPECT_EQ(results[2].body, "{\"a\":1}");
    // The two pictures. Width 3 and height 2 differ, so swapped sides would show, and 200 is the
    // red that PngBytes painted.
    for (int i : {1, 3}) {
        ASSERT_TRUE(results[i].ok) << results[i].error;
        ASSERT_NE(results[i].texture, nullptr);
        EXPECT_EQ(results[i].texture->width(), 3);
        EXPECT_EQ(results[i].texture->height(), 2);
        EXPECT_EQ(results[i].texture->image().At(0, 0).r, 200);
    }
}

TEST_F(WebClientTest, FailuresAreReportedNotDelivered) {
    // Where `error` is left empty the wording is open, but there must be some message.
    struct Case { std::string url; bool picture; std::string error; };
    const std::vector<Case> cases = {
        {http.Url("/missing"), false, "HTTP 404"},
        {http.Url("/text"), true, "not a picture"},
        {"file://" + dir.path() + "/none.json", false, ""},
        {"http://127.0.0.1:1/x", false, ""},  // nothing listens there
    };
    for (const Case& c : cases) {
        results.clear();
        const auto id = c.picture ? web.GetPicture(c.url, Keep()) : web.GetText(c.url, Keep());
        // These addresses are well formed, so the request is accepted and the failure has to
        // arrive through the callback.
        ASSERT_NE(id, 0u) << c.url;
        web.PollUntilIdle(5000);
        ASSERT_EQ(results.size(), 1u) << c.url;
        EXPECT_FALSE(results[0].ok) << c.url;
        EXPECT_TRUE(results[0].body.empty()) << c.url;
        EXPECT_EQ(results[0].texture, nullptr) << c.url;
        if (!c.error.empty()) {
            EXPECT_EQ(results[0].error, c.error) << c.url;
        } else {
            EXPECT_FALSE(results[0].error.empty()) << c.url;
        }
    }
}

TEST_F(WebClientTest, OnlyWebAndFileAddressesAreTaken) {
    for (const char* url : {"ftp://127.0.0.1/x", "gopher://h/", "dict://h/", "javascript:alert(1)", "/etc/passwd",
                            "http://", "http:///x", "http://a b/", "", "file://"}) {
        std::string error;
        // A refused address is told at the call itself, by id 0 and the error text; the callback
        // is never used, as the empty `results` shows at the end.
        EXPECT_EQ(web.GetText(url, Keep(), {}, &error), 0u) << url;
        EXPECT_FALSE(error.empty()) << url;
    }
    EXPECT_EQ(web.running(), 0u);
    web.PollUntilIdle(100);
    EXPECT_TRUE(results.empty());
}

TEST_F(WebClientTest, RedirectsNeverReachFiles) {
    web_test::LocalHttpServer redirecting{[this](httplib::Server& s) {
        s.Get("/to-file", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file://" + dir.path() + "/secret");
        });
    }};
    // The file exists before the request is made, so the failure cannot come from a missing file.
    std::ofstream(dir.path() + "/secret") << "private";
    web.GetText(redirecting.Url("/to-file"), Keep());
    web.PollUntilIdle(5000);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].body.find("private"), std::string::npos);
}

TEST_F(WebClientTest, ASlowAnswerTimesOut) {
    engine::WebOptions quick;
    // The answer takes 3 s and polling goes on for up to 5, so the 200 ms limit is the first to
    // run out.
    quick.timeoutMs = 200;
    web.GetText(http.Url("/slow?ms=3000"), Keep(), quick);
    web.PollUntilIdle(5000);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].error, "timed out");
}

TEST_F(WebClientTest, ACancelledRequestIsNeverDelivered) {
    const auto slow = web.GetText(http.Url("/slow?ms=300"), Keep());
    const auto fast = web.GetText(http.Url("/text"), Keep());
    EXPECT_TRUE(web.Cancel(slow));
    // The first cancel has already removed it, so there is nothing left to cancel.
    EXPECT_FALSE(web.Cancel(slow));
    web.PollUntilIdle(5000);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].id, fast);
    EXPECT_FALSE(web.Cancel(fast));  // already delivered

    // A callback may cancel another request, even one that finished in the same frame.
    std::ofstream(dir.path() + "/a") << "a";
    std::ofstream(dir.path() + "/b") << "b";
    results.clear();
    // Filled in only after the first request is made. The callback reads it by reference, which
    // works because callbacks run while polling and never inside GetText.
    engine::WebRequestId second = 0;
    bool cancelled = false;
    web.GetText("file://" + dir.path() + "/a", [&](const engine::WebResult& r) {
        results.push_back(r);
        cancelled = web.Cancel(second);
    });
    second = web.GetText("file://" + dir.path() + "/b", Keep());
    web.PollUntilIdle(5000);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].body, "a");
    // True means the second request was still cancellable when the first was delivered, and its
    // own callback then stayed silent.
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(web.running(), 0u);
}

TEST_F(WebClientTest, ResultsArriveInTheFrameInRequestOrder) {
    engine::Context ctx;
    engine::WebClient& client = engine::WebClient::Of(ctx);
    std::vector<std::string> order;
    std::vector<int64_t> frames;
    auto note = [&](const std::string& name) {
        // The name is captured by value because it is a parameter of `note`, gone by the time the
        // result comes; the rest lives as long as the test.
        return [&, name](const engine::WebResult& r) {
            EXPECT_TRUE(r.ok) << r.error;
            order.push_back(name);
            frames.push_back(ctx.time().frameCount);
        };
    };
    std::ofstream(dir.path() + "/a") << "a";
    // Finished together, delivered as asked: the slow one holds back nothing but itself.
    client.GetText(http.Url("/slow?ms=400"), note("slow"));
    client.GetText("file://" + dir.path() + "/a", note("file"));
    client.GetText(http.Url("/text"), note("text"));
    EXPECT_TRUE(order.empty());  // never inside the call
    // The step moves only the context's clock, while the server answers in real time, so each
    // round also sleeps. 400 rounds of 5 ms allow at least 2 s for the answer that takes 400 ms.
    for (int i = 0; i < 400 && order.size() < 3; ++i) {
        ctx.StepBy(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order.back(), "slow");
    // The file and the text may finish in different frames, and then either can be first; the
    // order of asking binds only within one frame.
    if (frames[0] == frames[1]) {
        EXPECT_EQ(order[0], "file");
    }
    EXPECT_GT(frames[0], 0);
    EXPECT_EQ(client.running(), 0u);
}

}  // namespace
