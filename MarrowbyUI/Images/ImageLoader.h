// Card artwork for every view of the process: downloads, a disk cache, decoding off the GUI
// thread and a memory cache of decoded images.
#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace marrowby {

class HttpClient;
class ImageDiskCache;
class ImageLoader;

// One view's wish for one image at one device size. The wish lasts as long as the ticket: a
// ticket destroyed before its image arrives withdraws it. Lives on the GUI thread.
class ImageTicket final : public QObject {
    Q_OBJECT

public:
    enum class State { loading, ready, failed };

    ~ImageTicket() override;

    [[nodiscard]] State state() const { return m_state; }
    // The decoded image once ready: fitted inside the requested size, never cropped.
    [[nodiscard]] const QImage& image() const { return m_image; }
    [[nodiscard]] const QUrl& url() const { return m_url; }
    [[nodiscard]] QSize size() const { return m_size; }
    // Calls `settled` once the state has left `loading`: at once if it already has, else on
    // `finished` while `context` lives.
    void whenSettled(const QObject* context, std::function<void()> settled);

signals:
    // The state left `loading`; sent once, never for a ticket that was settled when made.
    void finished();

private:
    friend class ImageLoader;
    ImageTicket(ImageLoader* loader, QUrl url, QString key, QSize size);
    void settle(State state, QImage image);

    QPointer<ImageLoader> m_loader;
    QUrl m_url;
    QString m_key;  // the URL text, the job's key
    QSize m_size;
    State m_state = State::loading;
    QImage m_image;
};

// One instance per process: the application makes it and hands it to the views; tests make their
// own. Only http and https are fetched. At most `maxTransfers` downloads run at once, each on a
// transfer thread of the loader's; waiting ones start newest first (the views that came into sight
// last). One download serves every view that wants the same URL, and one nobody wants any more is
// dropped or cancelled. Failures are never cached: the next view asks again. The GUI thread only
// starts transfers and hands out results; the destructor cancels what runs and waits for it.
class ImageLoader final : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString cacheDirectory;  // empty: no disk cache
        qint64 diskCapBytes = 512ll * 1024 * 1024;
        qint64 memoryBudgetBytes = 150ll * 1000 * 1000;
        qint64 maxBodyBytes = 16ll * 1024 * 1024;
        int maxTransfers = 6;
        int decodeThreads = 2;
        std::shared_ptr<HttpClient> http;  // empty: a CurlHttpClient of the loader's own
    };

    explicit ImageLoader(Options options, QObject* parent = nullptr);
    ~ImageLoader() override;

    // A ticket that may be settled already: a memory hit is ready, a URL that cannot be fetched
    // has failed, both without a request.
    [[nodiscard]] std::unique_ptr<ImageTicket> request(const QUrl& url, QSize deviceSize);

    [[nodiscard]] static bool isFetchable(const QUrl& url);
    // Decodes fitted into `deviceSize` (never enlarged); null for anything that is not an image.
    [[nodiscard]] static QImage decode(const QByteArray& body, QSize deviceSize);
    // False for a JPEG, PNG, GIF or WebP body that stops before its format's end.
    [[nodiscard]] static bool isComplete(const QByteArray& body);
    // One decoded image per requested size.
    using Decoded = std::vector<std::pair<QSize, QImage>>;

    // Pixels Qt may allocate for one decoded image, process-wide.
    static constexpr int allocationLimitMB = 64;

    // Transfers under way that a ticket still wants. A cancelled one holds its thread until the
    // client notices the stop, and the next waiting one starts after that.
    [[nodiscard]] int runningTransfers() const { return m_running; }
    [[nodiscard]] int waitingTransfers() const { return static_cast<int>(m_queue.size()); }
    [[nodiscard]] quint64 transfersStarted() const { return m_started; }
    // No URL is being fetched, read from disk or decoded.
    [[nodiscard]] bool isIdle() const { return m_jobs.isEmpty(); }
    [[nodiscard]] const Options& options() const { return m_options; }
    // Drops the decoded images (the disk cache stays).
    void clearMemory() { m_memory.clear(); }

signals:
    void idle();

private:
    friend class ImageTicket;
    struct Job;

    void release(ImageTicket* ticket);
    void startDisk(Job& job);
    void deliver(Job& job, const Decoded& images);
    void enqueue(Job& job);
    void pump();
    void startTransfer(Job& job);
    // `ok`: a 2xx answer with a body, within the cap; `keep`: it may go to the disk cache.
    void transferDone(quint64 id, bool ok, bool keep, QByteArray body);
    void dropTransfer(Job& job);
    void startDecode(Job& job);
    void diskDone(quint64 id, Decoded images, std::optional<QByteArray> body);
    void decoded(quint64 id, Decoded images);
    void fail(Job& job);
    void finish(Job& job);
    [[nodiscard]] Job* jobById(quint64 id) const;
    [[nodiscard]] static QString memoryKey(const QString& url, QSize size);

    Options m_options;
    std::shared_ptr<ImageDiskCache> m_disk;
    QThreadPool m_pool;                // disk reads and decoding
    QThreadPool m_transfers;           // one thread per running transfer
    QCache<QString, QImage> m_memory;  // cost in KiB
    QHash<QString, Job*> m_jobs;       // by URL text
    std::vector<Job*> m_queue;         // waiting; the back starts first
    int m_running = 0;                 // transfers some ticket still wants
    int m_busy = 0;  // transfer threads taken, cancelled transfers included until they return
    quint64 m_started = 0;
    quint64 m_nextId = 1;
};

}  // namespace marrowby
