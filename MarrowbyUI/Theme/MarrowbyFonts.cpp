#include "MarrowbyUI/Theme/MarrowbyFonts.h"

#include <QFontDatabase>

#include <array>

namespace marrowby {

namespace {

bool g_available = false;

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

void MarrowbyFonts::registerFonts() {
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
        const int id = QFontDatabase::addApplicationFont(entry.filePath());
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
