#include "MarrowbyUI/Images/ImageLoader.h"

#include "MarrowbyUI/Images/ImageDiskCache.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cmath>

namespace marrowby {

struct ImageLoader::Job {
    enum class Stage { disk, waiting, running, decoding };

    quint64 id = 0;
    QString key;
    QUrl url;
    Stage stage = Stage::waiting;
    std::vector<ImageTicket*> tickets;
    QNetworkReply* reply = nullptr;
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
      m_network(new QNetworkAccessManager(this)),
      m_memory(static_cast<int>(std::min<qint64>(m_options.memoryBudgetBytes / 1024, INT_MAX))) {
    QImageReader::setAllocationLimit(allocationLimitMB);
    // Qt 6's default, stated: never from https down to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_pool.setMaxThreadCount(std::max(1, m_options.decodeThreads));
    if (!m_options.cacheDirectory.isEmpty()) {
        m_disk = std::make_shared<ImageDiskCache>(m_options.cacheDirectory, m_options.diskCapBytes);
    }
}

ImageLoader::~ImageLoader() {
    m_pool.clear();
    m_pool.waitForDone();
    for (Job* job : std::as_const(m_jobs)) {
        for (ImageTicket* ticket : job->tickets) ticket->m_loader = nullptr;
        if (job->reply) {
            job->reply->disconnect(this);
            job->reply->abort();
            delete job->reply;
        }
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
    job->url = url;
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
    while (m_running < m_options.maxTransfers && !m_queue.empty()) {
        Job* job = m_queue.back();
        m_queue.pop_back();
        startTransfer(*job);
    }
}

void ImageLoader::startTransfer(Job& job) {
    job.stage = Job::Stage::running;
    job.body.clear();
    QNetworkRequest request(job.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    job.reply = m_network->get(request);
    ++m_running;
    ++m_started;
    const quint64 id = job.id;
    QNetworkReply* reply = job.reply;
    const auto tooLarge = [this, reply](qint64 size) {
        return size > m_options.maxBodyBytes ||
               reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() >
                   m_options.maxBodyBytes;
    };
    const auto overflow = [this, id] {
        if (Job* j = jobById(id)) {
            dropTransfer(*j);
            fail(*j);
            pump();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [tooLarge, overflow] {
        if (tooLarge(0)) overflow();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, id, reply, tooLarge, overflow] {
        Job* j = jobById(id);
        if (!j) return;
        j->body += reply->readAll();
        if (tooLarge(j->body.size())) overflow();
    });
    connect(reply, &QNetworkReply::finished, this, [this, id] { transferDone(id); });
}

void ImageLoader::dropTransfer(Job& job) {
    if (!job.reply) return;
    QNetworkReply* reply = job.reply;
    job.reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    --m_running;
}

void ImageLoader::transferDone(quint64 id) {
    Job* job = jobById(id);
    if (!job || !job->reply) return;
    QNetworkReply* reply = job->reply;
    job->reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    --m_running;
    job->body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Redirects are followed by the policy; whatever answered last must still be http(s).
    const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300 &&
                    isFetchable(reply->url()) && !job->body.isEmpty() &&
                    job->body.size() <= m_options.maxBodyBytes;
    job->keep = !reply->rawHeader("Cache-Control").toLower().contains("no-store");
    if (ok) {
        startDecode(*job);
    } else {
        fail(*job);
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
