/*
 * Builds a modal dialog whose texts and buttons depend on the cause of the store's failure. A
 * damaged file gets no Try Again, and its way on is a new collection; the other causes get Try
 * Again and a temporary collection. The dialog itself changes no file: a button stores its choice
 * through choose() and closes the dialog, and the caller then reads choice() and acts on it. Open
 * Folder is the exception, as it leaves the dialog open.
 */
#include "MarrowbyFeatures/RootView/StoreProblemWindow.h"

#include "MarrowbyFeatures/AppModel/LoadFailure.h"
#include "MarrowbyFeatures/Support/UrlOpener.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace marrowby {

namespace {

QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    QLabel* label = textLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

// Going on without the file: a damaged one is set aside for a new collection; any other stays
// the collection, so the run works in a temporary store instead.
QString wayOnText(StoreError::Cause cause) {
    return cause == StoreError::Cause::damaged ? QStringLiteral("Start a New Collection")
                                               : QStringLiteral("Use a Temporary Collection");
}

// The causes other than damage share the ending in `temporary`, which begins with a space so that
// it can follow a full sentence, and is empty when the window has no such button. A full disk with
// the button thus reads "Free some space on this computer, then try again. Or use a temporary
// collection for this run", and so on; without it, the text stops after "try again."
QString advice(StoreError::Cause cause, bool offersWayOn) {
    // Said where the temporary store is chosen: the Collection page's line comes too late.
    const QString temporary = offersWayOn
                                  ? QStringLiteral(
                                        " Or use a temporary collection for this run: its changes "
                                        "are lost when Tesmira quits.")
                                  : QString();
    switch (cause) {
        case StoreError::Cause::damaged:
            return QStringLiteral(
                "Tesmira has not changed it. Start a new collection to move the damaged file "
                "aside and begin again, or quit and put a backup copy in its place, removing the "
                "files ending in -wal and -shm beside it.");
        case StoreError::Cause::access:
            return QStringLiteral(
                       "Check that the folder and the file belong to you and may be written, then "
                       "try again.") +
                   temporary;
        case StoreError::Cause::space:
            return QStringLiteral("Free some space on this computer, then try again.") + temporary;
        case StoreError::Cause::other:
            break;
    }
    return QStringLiteral("Try again.") + temporary;
}

}  // namespace

// Opening a damaged file again would meet the same damage. The constructor asks this before making
// the button, so m_tryAgain stays null for that cause.
bool StoreProblemWindow::offersTryAgain(StoreError::Cause cause) {
    return cause != StoreError::Cause::damaged;
}

// Prefers the prepared words for the cause; a cause without any shows the error's own message
// instead.
QString StoreProblemWindow::reason(const StoreError& error) {
    if (const auto words = storeProblemText(error.cause())) return QString::fromStdString(*words);
    return QStringLiteral("It could not be opened: %1.")
        .arg(QString::fromStdString(error.message()));
}

StoreProblemWindow::StoreProblemWindow(std::filesystem::path path, StoreError error,
                                       UrlOpener* urls, QWidget* parent, bool offerStartNew)
    : QDialog(parent) {
    setObjectName(QStringLiteral("storeProblem"));
    setWindowTitle(QStringLiteral("Tesmira can't open your collection"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 22);
    layout->setSpacing(12);
    layout->addWidget(wrappedLabel(QStringLiteral("Tesmira can't open your collection"),
                                   Theme::display(17, FontWeight::semibold), Theme::text(), this));
    // With an empty path there is nothing to name: the label is left out and Open Folder is
    // disabled below.
    if (!path.empty()) {
        auto* file = wrappedLabel(QString::fromStdString(path.string()),
                                  Theme::mono(12, FontWeight::regular), Theme::secondary(), this);
        file->setObjectName(QStringLiteral("storeFile"));
        // Lets the user select and copy the path, for instance to find the file in a file manager.
        file->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(file);
    }
    m_reason =
        wrappedLabel(reason(error), Theme::display(13, FontWeight::regular), Theme::text(), this);
    m_reason->setObjectName(QStringLiteral("storeReason"));
    layout->addWidget(m_reason);
    m_advice = wrappedLabel(advice(error.cause(), offerStartNew),
                            Theme::display(13, FontWeight::regular), Theme::secondary(), this);
    layout->addWidget(m_advice);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Adds to the row in the order of the calls, so moving a call moves its button. Auto-default
    // is off because QDialog would otherwise pick a default button by itself; only Try Again is
    // made the default, further down, and the window for a damaged file has none.
    const auto button = [this, row](const QString& text, const char* name) {
        auto* b = new GlassButtonStyle(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    // Kept as a string of its own because the click handler runs after the constructor's `path` is
    // gone. For /data/box/cards.db it is /data/box.
    const QString folder =
        path.empty() ? QString() : QString::fromStdString(path.parent_path().string());
    m_openFolder = button(QStringLiteral("Open Folder"), "openFolder");
    // Only a folder that is there can be shown.
    m_openFolder->setEnabled(urls != nullptr && !folder.isEmpty() &&
                             std::filesystem::is_directory(path.parent_path()));
    // The handler keeps the plain pointer, so the opener must live as long as the window can be
    // clicked.
    connect(m_openFolder, &QAbstractButton::clicked, this, [urls, folder] {
        if (urls) urls->openFolder(folder);
    });
    // The stretch holds Open Folder at the left and pushes the buttons that decide to the right.
    row->addStretch(1);
    m_quit = button(QStringLiteral("Quit"), "quit");
    connect(m_quit, &QAbstractButton::clicked, this, [this] { choose(Choice::quit); });
    if (offersTryAgain(error.cause())) {
        m_tryAgain = button(QStringLiteral("Try Again"), "tryAgain");
        connect(m_tryAgain, &QAbstractButton::clicked, this, [this] { choose(Choice::tryAgain); });
    }
    if (offerStartNew) {
        m_startNew = button(wayOnText(error.cause()), "startNew");
        connect(m_startNew, &QAbstractButton::clicked, this, [this] { choose(Choice::startNew); });
    }
    // Return never throws a collection away by accident.
    if (m_tryAgain) static_cast<GlassButtonStyle*>(m_tryAgain)->setDefault(true);
    layout->addSpacing(6);
    layout->addLayout(row);
    // Never narrower than the buttons: a window is first sized to at most two thirds of the
    // screen, which squeezed the longest row.
    setMinimumWidth(std::max(560, layout->minimumSize().width()));
}

// Gives null for a choice this window does not offer, such as tryAgain for a damaged file, so
// callers must check the result.
QAbstractButton* StoreProblemWindow::button(Choice choice) const {
    switch (choice) {
        case Choice::quit:
            return m_quit;
        case Choice::tryAgain:
            return m_tryAgain;
        case Choice::startNew:
            return m_startNew;
    }
    return nullptr;
}

void StoreProblemWindow::choose(Choice choice) {
    // Stored before accept(), which ends the dialog and lets the caller read it. Quit is accepted
    // like the others, so the dialog's result code does not tell the choices apart; choice() does.
    // Closing the window does not come through here and leaves the initial quit.
    m_choice = choice;
    accept();
}

}  // namespace marrowby
