#include "MarrowbyUI/Theme/MarrowbyFonts.h"

#include <QFontDatabase>
#include <QResource>

#include <fontconfig/fontconfig.h>

#include <array>
#include <future>

namespace marrowby {

namespace {

bool g_available = false;

std::future<void>& configurationRead() {
    static std::future<void> read;
    return read;
}

// Qt registers the Chakra Petch files as three families; only the bold file keeps the plain
// family name, so a request for "Chakra Petch" at another weight would get the bold file.
constexpr std::array kFaces{
    MarrowbyFonts::Face{"ChakraPetch-Bold", "Chakra Petch", QFont::Bold},
    MarrowbyFonts::Face{"ChakraPetch-SemiBold", "Chakra Petch SemiBold", QFont::DemiBold},
    MarrowbyFonts::Face{"ChakraPetch-Medium", "Chakra Petch Medium", QFont::Medium},
    MarrowbyFonts::Face{"DotGothic16-Regular", "DotGothic16", QFont::Normal},
    MarrowbyFonts::Face{"Monoton-Regular", "Monoton", QFont::Normal},
};

}  // namespace

void MarrowbyFonts::readConfiguration() {
    // Parsing the configuration files takes milliseconds; the font database would do it on the
    // GUI thread at the first font it registers or looks up.
    if (!configurationRead().valid())
        configurationRead() = std::async(std::launch::async, [] { FcInit(); });
}

void MarrowbyFonts::registerFonts() {
    if (configurationRead().valid()) configurationRead().wait();
    registerFolder(QDir(QString::fromLatin1(folder)), g_available);
}

bool MarrowbyFonts::available() {
    return g_available;
}

QList<int> MarrowbyFonts::registerFolder(const QDir& folder, bool& registered) {
    QList<int> ids;
    if (registered) return ids;
    if (!folder.exists() || !folder.isReadable()) return ids;
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().endsWith(QLatin1String(".ttf"), Qt::CaseSensitive)) continue;
        // A compiled-in file that is stored unpacked is handed over where it lies; the resource
        // outlives the font database.
        const QResource resource(entry.filePath());
        const int id = resource.isValid() && resource.data() != nullptr &&
                               resource.compressionAlgorithm() == QResource::NoCompression
                           ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                                 reinterpret_cast<const char*>(resource.data()),
                                 static_cast<qsizetype>(resource.size())))
                           : QFontDatabase::addApplicationFont(entry.filePath());
        if (id >= 0) ids.append(id);
    }
    registered = true;
    return ids;
}

const MarrowbyFonts::Face* MarrowbyFonts::face(QStringView postScriptName) {
    for (const Face& f : kFaces) {
        if (postScriptName == QLatin1String(f.postScriptName)) return &f;
    }
    return nullptr;
}

QFont MarrowbyFonts::font(const Face& face, int pixelSize) {
    QFont font(QString::fromLatin1(face.family));
    font.setPixelSize(pixelSize);
    font.setWeight(face.weight);
    font.setStyle(QFont::StyleNormal);
    return font;
}

}  // namespace marrowby
