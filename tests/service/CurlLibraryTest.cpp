// libcurl opened at the first request: the entry points resolved, and a library that cannot be
// loaded failing each request with a reason instead of leaving it unanswered.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "service/private/CurlEngine.h"

namespace {

// The name must match no installed library, so that opening it fails. The tests also search error
// texts for it, so it doubles as proof that the reason names the file.
constexpr const char* kMissing = "libfarepay-no-such-curl.so.4";

TEST(CurlLibrary, OpensTheSystemLibraryOnceWithEveryEntryPoint) {
    std::string error;
    const curl::Library* api = curl::open(curl::kLibraryFile, error);
    ASSERT_NE(api, nullptr) << error;
    EXPECT_TRUE(error.empty());
#define FAREPAY_CURL_PRESENT(name) EXPECT_NE(api->name, nullptr) << "curl_" #name;
    // The entry list expands to one check per entry point, so an entry added to the list is
    // checked here without touching this test.
    FAREPAY_CURL_ENTRIES(FAREPAY_CURL_PRESENT)
#undef FAREPAY_CURL_PRESENT
    EXPECT_EQ(curl::open(curl::kLibraryFile, error), api);
}

TEST(CurlLibrary, AMissingLibraryIsNamedInTheError) {
    std::string error;
    EXPECT_EQ(curl::open(kMissing, error), nullptr);
    EXPECT_NE(error.find(kMissing), std::string::npos) << error;
    EXPECT_NE(error.find("cannot be loaded"), std::string::npos) << error;
}

TEST(CurlLibrary, WithoutTheLibraryEachRequestFailsOnceWithTheReason) {
    auto loop = std::make_shared<platform::RunLoop>();
    auto log = std::make_shared<platform::MemoryLogSink>();
    platform::Environment e;
    e.mainQueue = loop;
    e.log = log;
    platform::ScopedEnvironment env(std::move(e));

    CurlEngine engine(Endpoints::forHost("127.0.0.1", 1, 2), kMissing);
    std::thread worker([&engine] { engine.run(); });
    engine.allowLoading();
    std::vector<HttpResult> results;
    for (const char* path : {"/a", "/b"}) {
        auto request = std::make_unique<CurlEngine::Request>();
        request->url = std::string("http://127.0.0.1:1") + path;
        request->queue = loop;
        // The request carries the loop as its queue and this thread runs that loop, so results is
        // filled and read here without a lock.
        request->completion = [&results](HttpResult r) { results.push_back(std::move(r)); };
        engine.submit(std::move(request));
    }
    EXPECT_TRUE(loop->runUntil([&] { return results.size() == 2; }));
    // The worker sits in run(), so close() has to come before join(); the other way round the join
    // could wait for ever.
    engine.close();
    worker.join();
    // Runs what was still queued when the worker ended. A request completed twice would then add a
    // third result and break the size check below.
    loop->runPending();

    ASSERT_EQ(results.size(), 2u);
    for (const auto& r : results) {
        ASSERT_TRUE(r.error);
        EXPECT_FALSE(r.response);
        EXPECT_EQ(r.error->domain, kNetworkErrorDomain);
        EXPECT_EQ(r.error->code, CURLE_FAILED_INIT);
        EXPECT_NE(r.error->localizedDescription.find(kMissing), std::string::npos)
            << r.error->localizedDescription;
    }
    EXPECT_TRUE(log->contains("No HTTP transport"));
}

TEST(CurlLibrary, AnEngineThatNeverSendsLoadsNothing) {
    auto log = std::make_shared<platform::MemoryLogSink>();
    platform::Environment e;
    e.mainQueue = std::make_shared<platform::RunLoop>();
    e.log = log;
    platform::ScopedEnvironment env(std::move(e));

    CurlEngine engine(Endpoints::forHost("127.0.0.1", 1, 2), kMissing);
    std::thread worker([&engine] { engine.run(); });
    engine.close();
    worker.join();
    // Neither allowLoading() nor submit() was called. The test above shows this message being
    // logged when the load fails, so its absence means that no load was tried.
    EXPECT_FALSE(log->contains("No HTTP transport")) << "the missing library was looked for";
}

}  // namespace
