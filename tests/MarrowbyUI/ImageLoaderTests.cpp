/*
 * Runs the image loader against a local test server to check shared downloads, the transfer limit,
 * cancelling, caching and failures, then tests the disk cache and the decoder on their own. A
 * request returns a ticket that is either loading or already settled; settles() runs the event
 * loop until the state changes, after which the test reads the image. A transfer is kept only
 * while some ticket wants it, so destroying tickets plays the part of views going away. The
 * server's counts tell a download from an answer out of memory or disk.
 */
#include "CardTestSupport.h"
#include "MarrowbyUI/Images/ImageDiskCache.h"
#include "MarrowbyUI/Images/ImageLoader.h"
#include "TempDir.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace marrowby {
namespace {

using namespace std::chrono_literals;
using uitest::ImageServer;

// The box that most requests ask for. A 300 × 420 image scaled by 126 / 300 = 0.42 comes to 126 ×
// 176.4, which rounds to exactly this size.
constexpr QSize kCard(126, 176);

// Waits with qWaitFor(), which keeps processing events, so that the loader's results can reach
// this thread. Failed counts as settled too, so callers check the state afterwards; a timeout
// returns false.
bool settles(const std::vector<std::unique_ptr<ImageTicket>>& tickets, int timeoutMs = 10000) {
    return QTest::qWaitFor(
        [&] {
            for (const auto& t : tickets) {
                if (t->state() == ImageTicket::State::loading) return false;
            }
            return true;
        },
        timeoutMs);
}

bool settles(const std::unique_ptr<ImageTicket>& ticket, int timeoutMs = 10000) {
    return QTest::qWaitFor([&] { return ticket->state() != ImageTicket::State::loading; },
                           timeoutMs);
}

class ImageLoaderTest : public ::testing::Test {
protected:
    // Without the disk flag no cache directory is set, so nothing is carried over through files.
    // The body limit of 256 KiB leaves room for the test images and is below the 300 KiB answer
    // that has to be refused.
    ImageLoader::Options options(bool disk = true) {
        ImageLoader::Options o;
        if (disk) o.cacheDirectory = QString::fromStdString((dir / "images").string());
        o.maxBodyBytes = 256 * 1024;
        return o;
    }

    ImageServer server;  // first: the loaders below let go of their connections before it stops
    testsupport::TempDir dir;
};

TEST_F(ImageLoaderTest, OneTransferServesEveryViewOfAUrl) {
    // The 100 ms delay keeps the first transfer in flight while the other tickets are requested,
    // so they join it and are not served from memory.
    server.serve("/art/pikachu.png", uitest::imageBytes({300, 420}, Qt::red), 100ms);
    ImageLoader loader(options());
    std::vector<std::unique_ptr<ImageTicket>> tickets;
    for (int i = 0; i < 3; ++i)
        tickets.push_back(loader.request(server.url("/art/pikachu.png"), kCard));
    // Another size of the same artwork shares the download too.
    tickets.push_back(loader.request(server.url("/art/pikachu.png"), QSize(60, 84)));
    ASSERT_TRUE(settles(tickets));
    for (const auto& t : tickets) EXPECT_EQ(t->state(), ImageTicket::State::ready);
    EXPECT_EQ(server.count("/art/pikachu.png"), 1);
    // Fitted inside the asked size, never cropped: 300 × 420 has the card's proportions.
    EXPECT_EQ(tickets[0]->image().size(), QSize(126, 176));
    // The one download is scaled for each ticket: 420 × 60 / 300 = 84.
    EXPECT_EQ(tickets[3]->image().size(), QSize(60, 84));
    EXPECT_EQ(tickets[0]->image().pixelColor(60, 80), QColor(Qt::red));
}

TEST_F(ImageLoaderTest, RunsAtMostSixTransfersAndServesTheNewestFirst) {
    constexpr int count = 50;
    for (int i = 0; i < count; ++i) {
        // The delay makes the transfers overlap, so that the server can see how many run at once.
        server.serve("/art/" + std::to_string(i) + ".png", uitest::imageBytes({20, 28}, Qt::blue),
                     60ms);
    }
    ImageLoader loader(options(false));
    std::vector<std::unique_ptr<ImageTicket>> tickets;
    for (int i = 0; i < count; ++i) {
        tickets.push_back(loader.request(server.url("/art/" + std::to_string(i) + ".png"), kCard));
    }
    // Read before the event loop runs again, so no finished transfer has been handled yet: 6 run
    // and 50 − 6 = 44 wait.
    EXPECT_EQ(loader.runningTransfers(), 6);
    EXPECT_EQ(loader.waitingTransfers(), count - 6);
    ASSERT_TRUE(settles(tickets, 30000));
    // The server's own peak confirms the limit over the whole run, not just at the start.
    EXPECT_EQ(server.maxActive(), 6);
    EXPECT_EQ(server.total(), count);
    // The first six started at once; as they finish, the last six asked for go next.
    const auto requests = server.fake.requests();
    // Sets, because six parallel requests may arrive in any order. Requests 6 to 11 must be for
    // images 44 to 49.
    std::set<std::string> secondWave;
    for (size_t i = 6; i < 12; ++i) secondWave.insert(requests[i].path);
    std::set<std::string> newest;
    for (int i = count - 6; i < count; ++i) newest.insert("/art/" + std::to_string(i) + ".png");
    EXPECT_EQ(secondWave, newest);
}

TEST_F(ImageLoaderTest, AViewThatGoesAwayDropsItsTransfer) {
    // Longer than any wait below (the server's stop cuts it short): with one transfer at a time,
    // the next one starting shows the one before was cancelled, not answered.
    testsupport::FakeResponse slow{
        200, {}, uitest::imageBytes({20, 28}, Qt::green).toStdString(), 60'000ms};
    server.fake.on("GET", "/slow/a.png", slow);
    server.fake.on("GET", "/slow/b.png", slow);
    server.fake.on("GET", "/slow/c.png", slow);
    ImageLoader::Options o = options(false);
    // With a single slot, a waiting request can start only once the running one has let go of it.
    o.maxTransfers = 1;
    ImageLoader loader(o);

    auto running = loader.request(server.url("/slow/a.png"), kCard);
    auto waiting = loader.request(server.url("/slow/b.png"), kCard);
    auto kept = loader.request(server.url("/slow/c.png"), kCard);
    auto sharing = loader.request(server.url("/slow/c.png"), kCard);
    // Waits until the server has the first request, so that the cancel below hits a transfer that
    // is really under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.total() == 1; }, 10'000));
    EXPECT_EQ(loader.runningTransfers(), 1);
    // Four tickets but three URLs: a runs, while b and c wait, the two tickets for c counting as
    // one transfer.
    EXPECT_EQ(loader.waitingTransfers(), 2);

    // A waiting request nobody wants is dropped before it starts.
    waiting.reset();
    EXPECT_EQ(loader.waitingTransfers(), 1);
    // One of two views of a URL going away leaves the other served.
    kept.reset();
    EXPECT_EQ(loader.waitingTransfers(), 1);
    // The running one is aborted, and the next waiting one starts.
    running.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.count("/slow/c.png") == 1; }, 10'000));
    EXPECT_EQ(loader.runningTransfers(), 1);
    EXPECT_EQ(server.count("/slow/b.png"), 0);
    // This was the last ticket for c, so its transfer is dropped as well, and the count falls
    // without waiting for an answer.
    sharing.reset();
    EXPECT_EQ(loader.runningTransfers(), 0);
    EXPECT_TRUE(loader.isIdle());
    // The late end of the cancelled transfer finds nothing and gives its thread back: the next
    // request is served.
    server.serve("/art/d.png", uitest::imageBytes({20, 28}, Qt::red));
    const auto next = loader.request(server.url("/art/d.png"), kCard);
    ASSERT_TRUE(settles(next));
    EXPECT_EQ(next->state(), ImageTicket::State::ready);
    EXPECT_EQ(server.count("/slow/c.png"), 1);
    // The server saw a, c and d once each; b was dropped while it waited.
    EXPECT_EQ(server.total(), 3);
    EXPECT_TRUE(loader.isIdle());
}

// Answers held until the test opens the gate; an answer that waited out the fail-safe says so.
struct Gate {
    // Guards both flags, since the server's handlers run on other threads than the test.
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    bool expired = false;

    void release() {
        {
            // The flag changes under the lock, so a handler cannot check it, miss the change and
            // then sleep through the notification. The inner scope releases the lock before the
            // waiters are woken.
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    [[nodiscard]] bool hasExpired() {
        std::lock_guard lock(mutex);
        return expired;
    }
};

TEST_F(ImageLoaderTest, DestroyingTheLoaderCancelsItsTransfersAndDeliversNothing) {
    // Shared with the handlers, which keep their own reference, so the gate outlives the test body
    // if a handler is still using it.
    auto gate = std::make_shared<Gate>();
    const std::string png = uitest::imageBytes({20, 28}, Qt::green).toStdString();
    for (int i = 0; i < 4; ++i) {
        server.fake.on("GET", "/held/" + std::to_string(i) + ".png",
                       [gate, png](const testsupport::FakeRequest&) {
                           std::unique_lock lock(gate->mutex);
                           // Returns false only if the gate is still closed after 30 seconds. The
                           // flag then tells the test that someone waited for the answer.
                           if (!gate->opened.wait_for(lock, 30s, [&] { return gate->open; })) {
                               gate->expired = true;
                           }
                           return testsupport::FakeResponse{200, {}, png};
                       });
    }
    ImageLoader::Options o = options();
    // Two of the four requests are held at the server and two stay in the queue, so the loader is
    // destroyed with both kinds pending.
    o.maxTransfers = 2;
    auto loader = std::make_unique<ImageLoader>(o);
    std::vector<std::unique_ptr<ImageTicket>> tickets;
    int finished = 0;
    for (int i = 0; i < 4; ++i) {
        tickets.push_back(
            loader->request(server.url("/held/" + std::to_string(i) + ".png"), kCard));
        QObject::connect(tickets.back().get(), &ImageTicket::finished, [&finished] { ++finished; });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.total() == 2; }, 10'000));
    EXPECT_EQ(loader->waitingTransfers(), 2);

    // Returns without the answers: waiting for them would run out the gate's fail-safe.
    loader.reset();
    EXPECT_FALSE(gate->hasExpired());
    gate->release();
    // With the gate open the held answers can go out. Anything already queued for this thread
    // would be delivered by these two calls, so a count of 0 afterwards means something.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
    for (const auto& t : tickets) EXPECT_EQ(t->state(), ImageTicket::State::loading);
    // The waiting ones never started.
    EXPECT_EQ(server.total(), 2);
    // Tickets that outlive their loader go quietly.
    tickets.clear();
}

TEST_F(ImageLoaderTest, FetchesOnlyHttpAndHttps) {
    ImageLoader loader(options());
    // Local files, resources, other schemes, an empty URL and an http URL without a host.
    const char* urls[] = {"file:///etc/hostname",
                          "qrc:/MarrowbyUI/Icons/heart.svg",
                          "ftp://127.0.0.1/art.png",
                          "data:image/png;base64,iVBORw0KGgo=",
                          "",
                          "http:///no-host.png"};
    for (const char* url : urls) {
        const auto ticket = loader.request(QUrl(QString::fromLatin1(url)), kCard);
        // Read without waiting: a refused URL comes back already failed, before any transfer is
        // started.
        EXPECT_EQ(ticket->state(), ImageTicket::State::failed) << url;
    }
    EXPECT_EQ(loader.transfersStarted(), 0u);
    EXPECT_TRUE(loader.isIdle());
    EXPECT_EQ(server.total(), 0);
}

TEST_F(ImageLoaderTest, EachBadAnswerFails) {
    const QByteArray png = uitest::imageBytes({200, 280}, Qt::red);
    server.fake.on("GET", "/missing.png", testsupport::FakeResponse{404, {}, "not found"});
    // An allowed URL that redirects to a local file, which has to fail like a direct request for
    // one.
    server.fake.on("GET", "/to-file.png",
                   testsupport::FakeResponse{302, {{"Location", "file:///etc/hostname"}}, ""});
    server.serve("/corrupt.png", QByteArray(4000, 'x'));
    server.serve("/truncated.png", png.left(png.size() / 2));
    const QByteArray jpeg = uitest::imageBytes({200, 280}, Qt::red, "JPEG");
    // Cut only 40 bytes before the end. A JPEG decoder can often still make a picture from such
    // data, so this is a harder case than the PNG cut in half.
    server.serve("/truncated.jpg", jpeg.left(jpeg.size() - 40));
    // Over the body limit of 256 KiB set in options().
    server.serve("/oversized.png", QByteArray(300 * 1024, '\0'));
    ImageLoader loader(options());
    for (const char* path : {"/missing.png", "/to-file.png", "/corrupt.png", "/truncated.png",
                             "/truncated.jpg", "/oversized.png"}) {
        const auto ticket = loader.request(server.url(path), kCard);
        ASSERT_TRUE(settles(ticket)) << path;
        EXPECT_EQ(ticket->state(), ImageTicket::State::failed) << path;
        EXPECT_TRUE(ticket->image().isNull()) << path;
    }
    // The disk is looked at only once the loader is idle, so that a late write would still be
    // noticed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return loader.isIdle(); }, 10'000));
    // Nothing of them reached the disk.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "images"));
}

TEST_F(ImageLoaderTest, RepeatsComeFromMemoryThenFromDisk) {
    server.serve("/art/a.png", uitest::imageBytes({252, 352}, Qt::yellow));
    server.serve("/art/b.jpg", uitest::imageBytes({252, 352}, Qt::blue, "JPEG"));
    server.serve("/art/private.png", uitest::imageBytes({252, 352}, Qt::cyan), 0ms,
                 {{"Cache-Control", "no-store"}});
    // A URL with a query, to check that the query is part of the key under which the image is
    // stored.
    const QUrl signedUrl =
        QUrl(QString::fromStdString(server.fake.baseURL()) + "art/b.jpg?s=signed");
    {
        // The scope ends this loader and its memory with it; the files stay, so the next loader
        // can find these images only on disk.
        ImageLoader loader(options());
        std::vector<std::unique_ptr<ImageTicket>> first;
        first.push_back(loader.request(server.url("/art/a.png"), kCard));
        first.push_back(loader.request(signedUrl, kCard));
        first.push_back(loader.request(server.url("/art/private.png"), kCard));
        ASSERT_TRUE(settles(first));
        for (const auto& t : first) ASSERT_EQ(t->state(), ImageTicket::State::ready);

        // Memory: settled at once, without a request.
        const auto again = loader.request(server.url("/art/a.png"), kCard);
        EXPECT_EQ(again->state(), ImageTicket::State::ready);
        // Still three requests, one for each URL: the repeat of a.png added none.
        EXPECT_EQ(server.total(), 3);
    }
    // The file is named by the SHA-256 of the whole URL, query included.
    const std::string name =
        ImageDiskCache::fileName(signedUrl.toString(QUrl::FullyEncoded)).toStdString();
    EXPECT_TRUE(std::filesystem::exists(dir / "images" / name));

    // Uses the same directory but starts with nothing in memory.
    ImageLoader fresh(options());
    std::vector<std::unique_ptr<ImageTicket>> second;
    second.push_back(fresh.request(server.url("/art/a.png"), kCard));
    second.push_back(fresh.request(signedUrl, kCard));
    second.push_back(fresh.request(server.url("/art/private.png"), kCard));
    ASSERT_TRUE(settles(second));
    for (const auto& t : second) EXPECT_EQ(t->state(), ImageTicket::State::ready);
    // Only the no-store answer is asked for again.
    EXPECT_EQ(server.count("/art/a.png"), 1);
    EXPECT_EQ(server.count("/art/b.jpg"), 1);
    // Asked for once by each loader, because no-store kept it out of the files.
    EXPECT_EQ(server.count("/art/private.png"), 2);
    EXPECT_EQ(second[0]->image().pixelColor(10, 10), QColor(Qt::yellow));
}

TEST_F(ImageLoaderTest, AfterAFailureTheNextViewAsksAgain) {
    // Atomic because the handler counts on the server's side while the test reads it from its own
    // thread.
    std::atomic<int> calls{0};
    const std::string png = uitest::imageBytes({20, 28}, Qt::red).toStdString();
    server.fake.on("GET", "/flaky.png", [&calls, png](const testsupport::FakeRequest&) {
        // The first call gets a 503 and later ones the image.
        return ++calls == 1 ? testsupport::FakeResponse{503, {}, "busy"}
                            : testsupport::FakeResponse{200, {}, png};
    });
    ImageLoader loader(options());
    const auto first = loader.request(server.url("/flaky.png"), kCard);
    ASSERT_TRUE(settles(first));
    EXPECT_EQ(first->state(), ImageTicket::State::failed);
    const auto second = loader.request(server.url("/flaky.png"), kCard);
    // Loading, and not failed at once: the loader does not remember the failure and starts a new
    // transfer.
    EXPECT_EQ(second->state(), ImageTicket::State::loading);
    ASSERT_TRUE(settles(second));
    EXPECT_EQ(second->state(), ImageTicket::State::ready);
    EXPECT_EQ(calls, 2);
}

TEST_F(ImageLoaderTest, AnUnreadableDiskEntryIsDeletedAndFetchedAgain) {
    server.serve("/art/a.png", uitest::imageBytes({20, 28}, Qt::red));
    const QUrl url = server.url("/art/a.png");
    // The folder is made by hand so that a broken entry can be planted under the very name the
    // loader looks up for this URL.
    std::filesystem::create_directories(dir / "images");
    const auto file = dir / "images" / ImageDiskCache::fileName(url.toString()).toStdString();
    {
        // The inner scope closes the file, so its bytes are written before the loader reads them.
        QFile broken(QString::fromStdString(file.string()));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not an image at all");
    }
    ImageLoader loader(options());
    const auto ticket = loader.request(url, kCard);
    ASSERT_TRUE(settles(ticket));
    EXPECT_EQ(ticket->state(), ImageTicket::State::ready);
    // The request went to the server once, so the broken entry neither settled the ticket as
    // failed nor passed for an image.
    EXPECT_EQ(server.count("/art/a.png"), 1);
    // Replaced by the good body.
    EXPECT_TRUE(QTest::qWaitFor([&] { return loader.isIdle(); }, 10'000));
    // The planted text is 19 bytes long, so a file of more than 100 must be the new one.
    EXPECT_GT(std::filesystem::file_size(file), 100u);
}

// A settled ticket answers at once; a loading one once it finishes, and never for a context
// that is gone by then.
TEST_F(ImageLoaderTest, WhenSettledCallsOnceTheStateIsKnown) {
    server.serve("/art/pikachu.png", uitest::imageBytes({300, 420}, Qt::red), 100ms);
    ImageLoader loader(options(false));

    auto refused = loader.request(QUrl(QStringLiteral("file:///art.png")), kCard);
    int refusedCalls = 0;
    // The ticket has already failed, so the callback runs before whenSettled() returns.
    refused->whenSettled(&loader, [&] { ++refusedCalls; });
    EXPECT_EQ(refusedCalls, 1);

    auto ticket = loader.request(server.url("/art/pikachu.png"), kCard);
    // The server's 100 ms delay keeps the ticket loading while the callbacks are attached.
    ASSERT_EQ(ticket->state(), ImageTicket::State::loading);
    int calls = 0;
    ImageTicket::State seen = ImageTicket::State::loading;
    // Reads the state from inside the callback, to show that it is already set by the time the
    // callback runs.
    ticket->whenSettled(&loader, [&] {
        ++calls;
        seen = ticket->state();
    });
    auto gone = std::make_unique<QObject>();
    int goneCalls = 0;
    ticket->whenSettled(gone.get(), [&] { ++goneCalls; });
    // The context goes away before the answer comes, which has to drop its callback and leave the
    // other one alone.
    gone.reset();
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(settles(ticket));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, ImageTicket::State::ready);
    EXPECT_EQ(goneCalls, 0);
}

TEST(ImageDiskCacheTest, EvictsTheLeastRecentlyUsedPastTheCap) {
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    // Room for two bodies of 100 bytes but not for three.
    ImageDiskCache cache(folder, 250);
    const QByteArray body(100, 'x');
    ASSERT_TRUE(cache.write(QStringLiteral("http://a/1"), body));
    ASSERT_TRUE(cache.write(QStringLiteral("http://a/2"), body));
    // This read makes entry 2 the least recently used. The third write brings the total to 300,
    // over the cap of 250, so entry 2 goes and 200 bytes remain.
    ASSERT_TRUE(cache.read(QStringLiteral("http://a/1"), 1000).has_value());  // a use
    ASSERT_TRUE(cache.write(QStringLiteral("http://a/3"), body));
    EXPECT_TRUE(cache.read(QStringLiteral("http://a/1"), 1000).has_value());
    EXPECT_FALSE(cache.read(QStringLiteral("http://a/2"), 1000).has_value());
    EXPECT_TRUE(cache.read(QStringLiteral("http://a/3"), 1000).has_value());
    EXPECT_EQ(cache.totalBytes(), 200);
    // Too large for the cap: not kept.
    EXPECT_FALSE(cache.write(QStringLiteral("http://a/4"), QByteArray(300, 'x')));
    // A second cache on the folder finds what the first kept.
    ImageDiskCache again(folder, 250);
    // The total is taken from the files in the folder, so the cap holds across restarts.
    EXPECT_EQ(again.totalBytes(), 200);
    // A SHA-256 digest is 32 bytes, written as 64 hex digits.
    EXPECT_EQ(ImageDiskCache::fileName(QStringLiteral("http://a/1")).size(), 64);
}

TEST(ImageLoaderDecodeTest, FitsInsideTheAskedSizeAndRefusesNonImages) {
    // The width is the limit here: 400 × 100 scaled by 126 / 400 = 0.315 gives a height of 31.5,
    // rounded to 32.
    const QByteArray wide = uitest::imageBytes({400, 100}, Qt::red);
    EXPECT_EQ(ImageLoader::decode(wide, QSize(126, 176)).size(), QSize(126, 32));
    // Smaller than asked: kept as it is; the view scales it when drawing.
    EXPECT_EQ(ImageLoader::decode(uitest::imageBytes({40, 56}, Qt::red), QSize(126, 176)).size(),
              QSize(40, 56));
    // Starts like a GIF but holds no picture, so the signature alone is not enough. Like the empty
    // input below, it gives a null image.
    EXPECT_TRUE(ImageLoader::decode(QByteArray("GIF89a garbage"), QSize(126, 176)).isNull());
    EXPECT_TRUE(ImageLoader::decode(QByteArray(), QSize(126, 176)).isNull());
}

}  // namespace
}  // namespace marrowby
