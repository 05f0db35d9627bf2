#include "MarrowbyUI/Images/ImageLoader.h"

#include "MarrowbyCore/HTTP/CurlHttpClient.h"
#include "MarrowbyUI/Images/ImageDiskCache.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stop_token>

namespace marrowby {

struct ImageLoader::Job {
    enum class Stage { disk, waiting, running, decoding };

    quint64 id = 0;
    QString key;
    Stage stage = Stage::waiting;
    std::vector<ImageTicket*> tickets;
    std::stop_source transfer{std::nostopstate};  // of the running transfer
    QByteArray body;
    bool fromDisk = false;
    bool keep = true;  // may go to the disk cache

    [[nodiscard]] std::vector<QSize> sizes() const {
        std::vector<QSize> result;
        for (const ImageTicket* t : tickets) {
            if (std::find(result.begin(), result.end(), t->size()) == result.end()) {
                result.push_back(t->size());
            }
        }
        return result;
    }
};

namespace {

// What a transfer thread hands back.
struct Fetched {
    bool ok = false;
    bool keep = true;
    QByteArray body;
};

Fetched fetch(HttpClient& http, const HttpRequest& request, std::stop_token stop) {
    Fetched fetched;
    try {
        // A body past the cap, a redirect to anything but http(s) or down from https, and a stop
        // all end as TransportError. The client follows redirects only to http and https, so
        // whatever answered is an address isFetchable() accepts.
        HttpResponse response = http.send(request, std::move(stop));
        for (const HttpHeader& h : response.headers) {
            if (headerNameEquals(h.name, "Cache-Control") &&
                QByteArray::fromStdString(h.value).toLower().contains("no-store")) {
                fetched.keep = false;
            }
        }
        fetched.ok = response.status >= 200 && response.status < 300 && !response.body.empty();
        if (fetched.ok) fetched.body = QByteArray::fromStdString(response.body);
    } catch (...) {
        fetched.ok = false;
    }
    return fetched;
}

ImageLoader::Decoded decodeAll(const QByteArray& body, const std::vector<QSize>& sizes) {
    ImageLoader::Decoded images;
    images.reserve(sizes.size());
    for (const QSize& size : sizes) images.emplace_back(size, ImageLoader::decode(body, size));
    return images;
}

bool allDecoded(const ImageLoader::Decoded& images) {
    return !images.empty() && std::all_of(images.begin(), images.end(),
                                          [](const auto& entry) { return !entry.second.isNull(); });
}

}  // namespace

// ---- Ticket ----------------------------------------------------------------------------------

ImageTicket::ImageTicket(ImageLoader* loader, QUrl url, QString key, QSize size)
    : m_loader(loader), m_url(std::move(url)), m_key(std::move(key)), m_size(size) {}

ImageTicket::~ImageTicket() {
    if (m_state == State::loading && m_loader) m_loader->release(this);
}

void ImageTicket::whenSettled(const QObject* context, std::function<void()> settled) {
    if (m_state != State::loading) {
        settled();
    } else {
        connect(this, &ImageTicket::finished, context, std::move(settled));
    }
}

void ImageTicket::settle(State state, QImage image) {
    m_state = state;
    m_image = std::move(image);
    emit finished();
}

// ---- Loader ----------------------------------------------------------------------------------

ImageLoader::ImageLoader(Options options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_memory(static_cast<int>(std::min<qint64>(m_options.memoryBudgetBytes / 1024, INT_MAX))) {
    QImageReader::setAllocationLimit(allocationLimitMB);
    // Making one loads nothing: libcurl comes with the first transfer, on a transfer thread.
    if (!m_options.http) m_options.http = std::make_shared<CurlHttpClient>();
    m_pool.setMaxThreadCount(std::max(1, m_options.decodeThreads));
    m_transfers.setMaxThreadCount(std::max(1, m_options.maxTransfers));
    if (!m_options.cacheDirectory.isEmpty()) {
        m_disk = std::make_shared<ImageDiskCache>(m_options.cacheDirectory, m_options.diskCapBytes);
    }
}

ImageLoader::~ImageLoader() {
    // The threads use the loader until they return: stop the transfers, then wait for them all.
    // What they post back dies with the loader.
    for (Job* job : std::as_const(m_jobs)) job->transfer.request_stop();
    m_pool.clear();
    m_transfers.waitForDone();
    m_pool.waitForDone();
    for (Job* job : std::as_const(m_jobs)) {
        for (ImageTicket* ticket : job->tickets) ticket->m_loader = nullptr;
        delete job;
    }
}

bool ImageLoader::isFetchable(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool ImageLoader::isComplete(const QByteArray& body) {
    // Decoders draw what they got of a cut-off file (JPEG fills the rest with grey): check the
    // formats' end marks ourselves. Other formats are left to their decoders.
    const auto tail = [&body](qsizetype n) {
        return body.right(std::min<qsizetype>(n, body.size()));
    };
    if (body.startsWith("\xFF\xD8\xFF")) return tail(32).contains("\xFF\xD9");
    if (body.startsWith("\x89PNG\r\n\x1A\n")) return tail(32).contains("IEND");
    if (body.startsWith("GIF8")) return body.endsWith(';') || tail(32).contains(';');
    if (body.startsWith("RIFF") && body.size() >= 12 && body.mid(8, 4) == "WEBP") {
        const auto* b = reinterpret_cast<const uchar*>(body.constData());
        const quint32 riff = b[4] | (b[5] << 8) | (b[6] << 16) | (quint32(b[7]) << 24);
        return quint64(riff) + 8 <= quint64(body.size());
    }
    return true;
}

QImage ImageLoader::decode(const QByteArray& body, QSize deviceSize) {
    if (body.isEmpty() || !isComplete(body)) return {};
    QBuffer buffer;
    buffer.setData(body);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (deviceSize.isValid() && !deviceSize.isEmpty() && natural.isValid() &&
        (natural.width() > deviceSize.width() || natural.height() > deviceSize.height())) {
        // Rounded, not truncated as QSize::scaled does: a card-shaped image fills the card.
        const qreal scale = std::min(qreal(deviceSize.width()) / natural.width(),
                                     qreal(deviceSize.height()) / natural.height());
        const QSize fitted(static_cast<int>(std::lround(natural.width() * scale)),
                           static_cast<int>(std::lround(natural.height() * scale)));
        reader.setScaledSize(fitted.boundedTo(deviceSize).expandedTo({1, 1}));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString ImageLoader::memoryKey(const QString& url, QSize size) {
    return QStringLiteral("%1x%2|").arg(size.width()).arg(size.height()) + url;
}

ImageLoader::Job* ImageLoader::jobById(quint64 id) const {
    for (Job* job : m_jobs) {
        if (job->id == id) return job;
    }
    return nullptr;
}

std::unique_ptr<ImageTicket> ImageLoader::request(const QUrl& url, QSize deviceSize) {
    const QString key = url.toString(QUrl::FullyEncoded);
    std::unique_ptr<ImageTicket> ticket(new ImageTicket(this, url, key, deviceSize));
    if (!isFetchable(url)) {
        ticket->m_state = ImageTicket::State::failed;
        return ticket;
    }
    if (const QImage* hit = m_memory.object(memoryKey(key, deviceSize))) {
        ticket->m_state = ImageTicket::State::ready;
        ticket->m_image = *hit;
        return ticket;
    }
    if (Job* job = m_jobs.value(key)) {
        job->tickets.push_back(ticket.get());
        if (job->stage == Job::Stage::waiting) {
            // Wanted again: it is among the newest now.
            m_queue.erase(std::find(m_queue.begin(), m_queue.end(), job));
            m_queue.push_back(job);
        }
        return ticket;
    }
    auto* job = new Job;
    job->id = m_nextId++;
    job->key = key;
    job->tickets.push_back(ticket.get());
    m_jobs.insert(key, job);
    if (m_disk) {
        startDisk(*job);
    } else {
        enqueue(*job);
    }
    return ticket;
}

void ImageLoader::release(ImageTicket* ticket) {
    Job* job = m_jobs.value(ticket->m_key);
    if (!job) return;
    const auto it = std::find(job->tickets.begin(), job->tickets.end(), ticket);
    if (it == job->tickets.end()) return;
    job->tickets.erase(it);
    if (!job->tickets.empty()) return;
    switch (job->stage) {
        case Job::Stage::waiting:
            finish(*job);
            break;
        case Job::Stage::running:
            dropTransfer(*job);
            finish(*job);
            pump();
            break;
        case Job::Stage::disk:
        case Job::Stage::decoding:
            // The worker finishes; its images still fill the memory cache.
            break;
    }
}

void ImageLoader::startDisk(Job& job) {
    job.stage = Job::Stage::disk;
    const quint64 id = job.id;
    const QString key = job.key;
    const std::vector<QSize> sizes = job.sizes();
    const qint64 maxBytes = m_options.maxBodyBytes;
    std::shared_ptr<ImageDiskCache> disk = m_disk;
    m_pool.start([this, id, key, sizes, maxBytes, disk] {
        std::optional<QByteArray> body = disk->read(key, maxBytes);
        Decoded images;
        if (body) {
            images = decodeAll(*body, sizes);
            if (!allDecoded(images)) {
                // Unreadable: forget it and fetch it again.
                disk->remove(key);
                body.reset();
                images.clear();
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, id, images = std::move(images), body = std::move(body)]() mutable {
                diskDone(id, std::move(images), std::move(body));
            },
            Qt::QueuedConnection);
    });
}

void ImageLoader::diskDone(quint64 id, Decoded images, std::optional<QByteArray> body) {
    Job* job = jobById(id);
    if (!job) return;
    if (body) {
        job->body = std::move(*body);
        job->fromDisk = true;
        deliver(*job, images);
    } else if (job->tickets.empty()) {
        finish(*job);
    } else {
        enqueue(*job);
    }
}

void ImageLoader::enqueue(Job& job) {
    job.stage = Job::Stage::waiting;
    m_queue.push_back(&job);
    pump();
}

void ImageLoader::pump() {
    // A cancelled transfer keeps its thread until the client notices the stop: counting it keeps
    // the connections at maxTransfers and the waiting ones in their order here.
    while (m_busy < m_options.maxTransfers && !m_queue.empty()) {
        Job* job = m_queue.back();
        m_queue.pop_back();
        startTransfer(*job);
    }
}

void ImageLoader::startTransfer(Job& job) {
    job.stage = Job::Stage::running;
    job.body.clear();
    job.transfer = std::stop_source{};
    ++m_running;
    ++m_busy;
    ++m_started;
    HttpRequest request;
    request.url = job.key.toStdString();
    // Some image hosts refuse a request without one; this is the one Qt's transfers sent.
    request.setHeader("User-Agent", "Mozilla/5.0");
    // Without a byte for this long the transfer fails.
    request.timeout = std::chrono::seconds(30);
    request.maxBodyBytes = static_cast<std::size_t>(std::max<qint64>(0, m_options.maxBodyBytes));
    m_transfers.start([this, id = job.id, http = m_options.http, request = std::move(request),
                       stop = job.transfer.get_token()] {
        Fetched fetched = fetch(*http, request, stop);
        QMetaObject::invokeMethod(
            this,
            [this, id, fetched = std::move(fetched)]() mutable {
                transferDone(id, fetched.ok, fetched.keep, std::move(fetched.body));
            },
            Qt::QueuedConnection);
    });
}

void ImageLoader::dropTransfer(Job& job) {
    if (job.stage != Job::Stage::running) return;
    job.transfer.request_stop();
    --m_running;
}

void ImageLoader::transferDone(quint64 id, bool ok, bool keep, QByteArray body) {
    --m_busy;
    Job* job = jobById(id);
    // Nobody wanted it any more: it was cancelled, and its job is gone.
    if (job && job->stage == Job::Stage::running) {
        --m_running;
        job->keep = keep;
        if (ok) {
            job->body = std::move(body);
            startDecode(*job);
        } else {
            fail(*job);
        }
    }
    pump();
}

void ImageLoader::startDecode(Job& job) {
    if (job.tickets.empty()) {
        finish(job);
        return;
    }
    job.stage = Job::Stage::decoding;
    const quint64 id = job.id;
    const QString key = job.key;
    const QByteArray body = job.body;
    const std::vector<QSize> sizes = job.sizes();
    std::shared_ptr<ImageDiskCache> disk = job.keep && !job.fromDisk ? m_disk : nullptr;
    m_pool.start([this, id, key, body, sizes, disk] {
        Decoded images = decodeAll(body, sizes);
        if (disk && allDecoded(images)) disk->write(key, body);
        QMetaObject::invokeMethod(
            this,
            [this, id, images = std::move(images)]() mutable { decoded(id, std::move(images)); },
            Qt::QueuedConnection);
    });
}

void ImageLoader::decoded(quint64 id, Decoded images) {
    Job* job = jobById(id);
    if (!job) return;
    job->fromDisk = true;  // written already, or not to be kept: later sizes only decode
    deliver(*job, images);
}

void ImageLoader::deliver(Job& job, const Decoded& images) {
    if (!allDecoded(images)) {
        fail(job);
        return;
    }
    for (const auto& [size, image] : images) {
        const int cost = std::max(1, static_cast<int>(image.sizeInBytes() / 1024));
        m_memory.insert(memoryKey(job.key, size), new QImage(image), cost);
    }
    // Settle the tickets whose size is done; a slot may delete any ticket, so take them out of
    // the job first.
    std::vector<std::pair<QPointer<ImageTicket>, QImage>> done;
    std::vector<ImageTicket*> rest;
    for (ImageTicket* ticket : job.tickets) {
        const auto it = std::find_if(images.begin(), images.end(),
                                     [ticket](const auto& e) { return e.first == ticket->size(); });
        if (it != images.end()) {
            done.emplace_back(ticket, it->second);
        } else {
            rest.push_back(ticket);
        }
    }
    job.tickets = std::move(rest);
    if (job.tickets.empty()) {
        finish(job);
    } else {
        // Views that asked for another size while this one decoded.
        startDecode(job);
    }
    for (auto& [ticket, image] : done) {
        if (ticket) ticket->settle(ImageTicket::State::ready, std::move(image));
    }
}

void ImageLoader::fail(Job& job) {
    std::vector<QPointer<ImageTicket>> tickets(job.tickets.begin(), job.tickets.end());
    job.tickets.clear();
    finish(job);
    for (const QPointer<ImageTicket>& ticket : tickets) {
        if (ticket) ticket->settle(ImageTicket::State::failed, {});
    }
}

void ImageLoader::finish(Job& job) {
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), &job), m_queue.end());
    m_jobs.remove(job.key);
    Job* doomed = &job;
    delete doomed;
    if (m_jobs.isEmpty()) emit idle();
}

}  // namespace marrowby
