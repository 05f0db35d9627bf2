// The gallery: writes a PNG of every component in each of its states, or shows them in a window.
//   MarrowbyGallery --out DIR [--check]   PNGs on the offscreen platform (then re-read and checked)
//   MarrowbyGallery --show                a window of live examples (for xvfb-run screenshots)
//   MarrowbyGallery --x11-check FILE      under X: grab the shown window and check the fonts
#include "Gallery.h"

#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/MarrowbyStyle.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCursor>
#include <QDir>
#include <QImageReader>
#include <QLocale>
#include <QRawFont>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

using namespace marrowby;

bool blank(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) return false;
        }
    }
    return true;
}

int writeShots(const QString& folder, bool check) {
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    struct Written {
        QString file;
        QSize size;
    };
    QList<Written> written;
    for (const gallery::Shot& shot : gallery::shots()) {
        Appearance::shared().reset();
        QCursor::setPos(QPoint(4000, 4000));  // away from every stage
        std::unique_ptr<QWidget> root(shot.build());
        root->setWindowTitle(shot.name);
        root->show();
        if (!QTest::qWaitForWindowExposed(root.get())) {
            std::fprintf(stderr, "%s: window not exposed\n", qPrintable(shot.name));
            return 1;
        }
        if (shot.act) shot.act(root.get());
        QApplication::processEvents();
        const QImage image = root->grab().toImage();
        const QString file = QDir(folder).filePath(shot.name + QStringLiteral(".png"));
        if (!image.save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        written.append({file, image.size()});
        std::printf("%s  %dx%d\n", qPrintable(file), image.width(), image.height());
        // Let a held press go before the stage goes away.
        QTest::mouseRelease(root.get(), Qt::LeftButton);
        root.reset();
        Appearance::shared().reset();
    }
    if (!check) return 0;

    int failures = 0;
    for (const Written& w : written) {
        QImageReader reader(w.file);
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "missing or unreadable: %s\n", qPrintable(w.file));
            ++failures;
        } else if (image.size() != w.size) {
            std::fprintf(stderr, "%s is %dx%d, expected %dx%d\n", qPrintable(w.file), image.width(),
                         image.height(), w.size.width(), w.size.height());
            ++failures;
        } else if (blank(image)) {
            std::fprintf(stderr, "%s is blank\n", qPrintable(w.file));
            ++failures;
        }
    }
    std::printf("%lld PNGs checked, %d failed\n", static_cast<long long>(written.size()), failures);
    return failures == 0 ? 0 : 1;
}

// Under X the fonts must resolve to the committed faces too, and the window must reach the screen.
int x11Check(const QString& file) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "needs the xcb platform, got %s\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    int failures = 0;
    struct Expected {
        const char* what;
        QFont font;
        const char* family;
    };
    const Expected expected[] = {
        {"display medium", Theme::display(13, FontWeight::medium), "Chakra Petch Medium"},
        {"display semibold", Theme::display(17, FontWeight::semibold), "Chakra Petch SemiBold"},
        {"display bold", Theme::display(28, FontWeight::bold), "Chakra Petch"},
        {"kana", Theme::kana(12), "DotGothic16"},
        {"brand", Theme::brand(24), "Monoton"},
    };
    for (const Expected& e : expected) {
        const QRawFont raw = QRawFont::fromFont(e.font);
        if (raw.familyName() != QLatin1String(e.family) || raw.pixelSize() != e.font.pixelSize()) {
            std::fprintf(stderr, "%s resolves to %s at %g px\n", e.what,
                         qPrintable(raw.familyName()), raw.pixelSize());
            ++failures;
        }
    }

    std::unique_ptr<QWidget> window(gallery::makeWindow());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        std::fprintf(stderr, "the window was not exposed\n");
        return 1;
    }
    // The compositor-less server shows the first frames some time after the expose: grab until
    // the window's content is on the screen.
    QPixmap shot;
    QSet<QRgb> colours;
    (void)QTest::qWaitFor(
        [&] {
            shot = window->screen()->grabWindow(window->winId());
            colours.clear();
            const QImage image = shot.toImage();
            for (int y = 0; y < image.height(); y += 2) {
                for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
            }
            return colours.size() >= 100;
        },
        10'000);
    if (shot.isNull() || !shot.save(file)) {
        std::fprintf(stderr, "cannot grab or save the window\n");
        return 1;
    }
    const QImage image = shot.toImage();
    if (colours.size() < 100) {
        std::fprintf(stderr, "the grab holds only %lld colours\n",
                     static_cast<long long>(colours.size()));
        ++failures;
    }
    std::printf("%s  %dx%d, %lld colours, %d font failures\n", qPrintable(file), image.width(),
                image.height(), static_cast<long long>(colours.size()), failures);
    return failures == 0 ? 0 : 1;
}

QtMessageHandler g_standardHandler = nullptr;

// The offscreen platform cannot size windows to their hints and says so for every fixed-size
// stage; nothing else is dropped.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
    if (g_standardHandler) g_standardHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    // The x11 check runs inside xvfb-run; without a display there is nothing to check.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--x11-check") == 0 && qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fprintf(stderr, "no DISPLAY: skipped\n");
            return 77;
        }
        if (qstrcmp(argv[i], "--out") == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    g_standardHandler = qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    // The pages show money and dates the same way on every machine.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    QApplication::setApplicationName(QStringLiteral("Tesmira gallery"));
    MarrowbyFonts::registerFonts();
    MarrowbyStyle::install(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The visual components in their states."));
    parser.addHelpOption();
    const QCommandLineOption out(
        QStringLiteral("out"), QStringLiteral("Write the PNGs into <dir>."), QStringLiteral("dir"));
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("With --out: re-read every PNG and check it."));
    const QCommandLineOption show(QStringLiteral("show"),
                                  QStringLiteral("Open the gallery window."));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                       QStringLiteral("With --show: quit after <ms>."),
                                       QStringLiteral("ms"));
    const QCommandLineOption x11(
        QStringLiteral("x11-check"),
        QStringLiteral("Grab the window under X into <file> and check it."),
        QStringLiteral("file"));
    parser.addOptions({out, check, show, quitAfter, x11});
    parser.process(app);

    if (parser.isSet(x11)) return x11Check(parser.value(x11));
    if (parser.isSet(out)) return writeShots(parser.value(out), parser.isSet(check));
    if (parser.isSet(show)) {
        std::unique_ptr<QWidget> window(gallery::makeWindow());
        window->show();
        if (parser.isSet(quitAfter))
            QTimer::singleShot(parser.value(quitAfter).toInt(), &app, &QApplication::quit);
        return QApplication::exec();
    }
    parser.showHelp(2);
}
