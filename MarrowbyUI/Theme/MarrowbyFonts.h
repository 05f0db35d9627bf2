// Registration of the bundled font files and the faces they provide.
#pragma once

#include <QDir>
#include <QFont>
#include <QList>
#include <QString>

namespace marrowby {

class MarrowbyFonts final {
public:
    MarrowbyFonts() = delete;

    // The folder of the compiled-in font files.
    static constexpr const char* folder = ":/MarrowbyUI/Fonts";

    // Starts reading the system's font configuration on a thread of its own. Called before the
    // QApplication is made, it overlaps the application's setup; registerFonts() waits for it.
    static void readConfiguration();

    // Registers the bundled fonts once per process; needs a QGuiApplication. Call it before the
    // first window is built. A later call does nothing once it has succeeded.
    static void registerFonts();

    // True once registerFonts() has listed the font folder. Never reset.
    [[nodiscard]] static bool available();

    // The registration for any folder: does nothing while `registered` is true; leaves it false
    // when the folder cannot be listed; otherwise hands every entry whose name ends in exactly
    // ".ttf" to the font database and sets it true, whatever the files gave. Returns the ids of
    // the fonts that were added.
    static QList<int> registerFolder(const QDir& folder, bool& registered);

    // A bundled face as Qt reports it after registration.
    struct Face {
        const char* postScriptName;
        const char* family;
        QFont::Weight weight;
    };

    // The face of a PostScript name of the bundle; nullptr for any other name.
    [[nodiscard]] static const Face* face(QStringView postScriptName);
    // A font of that face at a pixel size, with the face's own family and weight: asking a
    // family for another weight would make Qt synthesise it.
    [[nodiscard]] static QFont font(const Face& face, int pixelSize);
};

}  // namespace marrowby
