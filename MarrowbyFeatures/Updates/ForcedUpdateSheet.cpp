/*
 * Builds the sheet that blocks a window and the gate that decides when it is up. The gate looks at
 * the checker once when made and again at each change of the requirement, then opens, replaces or
 * ends its sheet. The sheet works on its own copies of the bundle and the actions, and sends the
 * user to the updater or, without one, to the download page. Its usual ways of closing are shut
 * off, so the gate takes it down through end().
 */
#include "MarrowbyFeatures/Updates/ForcedUpdateSheet.h"

#include "MarrowbyFeatures/Support/UrlOpener.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/GlitchText.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NightBackground.h"
#include "MarrowbyUI/Components/TagButtonStyle.h"
#include "MarrowbyUI/Shapes/HUDBrackets.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

namespace marrowby {

namespace {

QIcon appIcon() {
    static const QString resource = QStringLiteral(":/Tesmira/AppIcon.svg");
    // A QIcon made from a missing file would draw nothing, so the application's window icon stands
    // in.
    if (QFile::exists(resource)) return QIcon(resource);
    return QApplication::windowIcon();
}

QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& colour,
                     QWidget* parent) {
    QLabel* label = textLabel(text, font, colour, parent);
    label->setWordWrap(true);
    return label;
}

// Amber corner brackets over the whole sheet; they take no clicks.
class SheetBrackets final : public QWidget {
public:
    explicit SheetBrackets(QWidget* sheet) : QWidget(sheet) {
        setObjectName(QStringLiteral("brackets"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // No layout manages this widget, so it follows the sheet's size by watching its resize
        // events.
        sheet->installEventFilter(this);
        setGeometry(sheet->rect());
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            // Raised again to stay above siblings that were added or raised since.
            raise();
        }
        // The event is only watched: returning true would keep the resize from the sheet itself.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::warn(), lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        // A pen is centred on its path, so half of it falls outside. With a width of 2 the inset
        // is 1, which keeps the full stroke within the widget.
        const qreal inset = lineWidth / 2;
        painter.drawPath(
            HUDBrackets{length}.path(QRectF(rect()).adjusted(inset, inset, -inset, -inset)));
    }

private:
    static constexpr qreal length = 22;
    static constexpr qreal lineWidth = 2;
};

}  // namespace

ForcedUpdateSheet::ForcedUpdateSheet(const UpdateRequirement& requirement,
                                     const ForcedUpdateBundle& bundle, ForcedUpdateActions actions,
                                     QWidget* parent)
    : QDialog(parent), m_bundle(bundle), m_actions(std::move(actions)) {
    // Blocks the parent window and not the whole application; attachedSheet() also recognises a
    // sheet by this modality.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Update required"));
    setFixedWidth(sheetWidth);

    auto* column = NightBackground::fill(this, QMargins(28, 28, 28, 28), 18);
    // The content's widgets are made as children of the widget that carries the column, not of the
    // dialog itself.
    QWidget* background = column->parentWidget();

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    auto* icon = new QLabel(background);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setPixmap(appIcon().pixmap(60, 60));
    icon->setFixedSize(60, 60);
    top->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(new GlitchText(QStringLiteral("Update required"),
                                      Theme::display(24, FontWeight::bold), Theme::warn(), true,
                                      background));
    heading->addWidget(new KanaPlate(QStringLiteral("案内"), Theme::warn(), background));
    heading->addStretch();
    texts->addLayout(heading);

    m_message = QString::fromStdString(ForcedUpdate::message(bundle.version, requirement));
    QFont body = QApplication::font();
    body.setPixelSize(14);
    auto* message = wrappedLabel(m_message, body, Theme::secondary(), background);
    message->setObjectName(QStringLiteral("message"));
    // The text is made from the site's requirement, so any markup in it is shown as characters and
    // not interpreted.
    message->setTextFormat(Qt::PlainText);
    texts->addWidget(message);
    auto* safe = wrappedLabel(
        QStringLiteral("Your collection is safe: it stays on this computer and in your account."),
        Theme::mono(12, FontWeight::regular), Theme::tertiary(), background);
    safe->setObjectName(QStringLiteral("safe"));
    texts->addWidget(safe);
    top->addLayout(texts, 1);
    column->addLayout(top);

    m_update = new TagButtonStyle(QStringLiteral("Update Now"), background);
    m_update->setObjectName(QStringLiteral("updateNow"));
    m_update->setDefault(true);
    m_update->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_update);

    auto* row = new QHBoxLayout;
    m_download =
        new GlassButtonStyle(QStringLiteral("Download from ") + bundle.siteHost, background);
    m_download->setObjectName(QStringLiteral("download"));
    // Push buttons in a dialog are auto-default: with the focus, this one would take the Return
    // key from Update Now. The same goes for Quit below.
    m_download->setAutoDefault(false);
    m_quit = new GlassButtonStyle(QStringLiteral("Quit Tesmira"), background);
    m_quit->setObjectName(QStringLiteral("quit"));
    m_quit->setAutoDefault(false);
    row->addWidget(m_download);
    row->addStretch();
    row->addWidget(m_quit);
    column->addLayout(row);

    // Made after the content, so that its raise() puts it above the background; the sheet owns it
    // as its parent.
    new SheetBrackets(this);

    connect(m_update, &QPushButton::clicked, this, &ForcedUpdateSheet::updateNow);
    connect(m_download, &QPushButton::clicked, this, &ForcedUpdateSheet::openDownloadPage);
    connect(m_quit, &QPushButton::clicked, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
        else
            QCoreApplication::quit();
    });
}

QString ForcedUpdateSheet::messageText() const {
    return m_message;
}

void ForcedUpdateSheet::end() {
    // done() does not pass through reject(), whose empty override would otherwise keep the sheet
    // up.
    QDialog::done(QDialog::Accepted);
}

void ForcedUpdateSheet::closeEvent(QCloseEvent* event) {
    // Refusing the event keeps the sheet open when the window system asks it to close.
    event->ignore();
}

void ForcedUpdateSheet::updateNow() {
    // Asked at each click, so an updater that becomes available while the sheet is up gets used.
    // If either function is empty or the updater is not available, the download page opens
    // instead. The sheet stays up in both cases.
    if (m_actions.updaterAvailable && m_actions.updaterAvailable() && m_actions.checkForUpdates) {
        m_actions.checkForUpdates();
        return;
    }
    openDownloadPage();
}

void ForcedUpdateSheet::openDownloadPage() {
    if (m_actions.urls) m_actions.urls->open(m_bundle.downloadPageUrl);
}

// The gate is a child of its window and goes with it. The checker is held by reference and has to
// outlive the gate.
ForcedUpdateGate::ForcedUpdateGate(ForcedUpdateChecker& checker, ForcedUpdateActions actions,
                                   QWidget* window, bool mainWindow)
    : QObject(window), m_checker(checker), m_actions(std::move(actions)), m_window(window) {
    connect(&checker, &ForcedUpdateChecker::requirementChanged, this, &ForcedUpdateGate::follow);
    if (mainWindow) {
        connect(qApp, &QGuiApplication::applicationStateChanged, this,
                &ForcedUpdateGate::applicationStateChanged);
    }
    // The checker may have loaded its requirement before this window existed, and that signal will
    // not come again.
    follow();
}

void ForcedUpdateGate::applicationStateChanged(Qt::ApplicationState state) {
    // An activation is only an occasion to check; the checker's throttle decides whether a request
    // goes out.
    if (state == Qt::ApplicationActive) m_checker.check(ForcedUpdate::CheckReason::becameActive);
}

void ForcedUpdateGate::follow() {
    // A requirement alone does not block; the running build has to be below it. For build 10, a
    // minimum raised from 12 to 13 replaces the sheet, and one lowered to 10 ends it.
    const auto blocking = m_checker.blockingRequirement();
    if (!blocking) {
        if (m_sheet) {
            m_sheet->end();
            // Deletion waits for the event loop, so a handler of the sheet that is still on the
            // call stack can finish.
            m_sheet->deleteLater();
            // The QPointer would clear itself only at the deferred deletion; until then sheet()
            // would return an ended sheet.
            m_sheet = nullptr;
        }
        return;
    }
    // A changed requirement gets a new sheet with its message.
    if (m_sheet) {
        m_sheet->end();
        m_sheet->deleteLater();
    }
    m_sheet = new ForcedUpdateSheet(*blocking, m_checker.bundle(), m_actions, m_window);
    // open() returns at once, unlike exec(), so the caller goes on and later signals reach
    // follow() in the normal event loop.
    m_sheet->open();
}

}  // namespace marrowby
