/*
 * Turns what the notifier has to say into windows. start() builds the notifier and wires its speak
 * signal to present(); checkForUpdates() opens the progress window and asks for a check, and
 * present() swaps that window for a message box. A newer build found by an automatic check arrives
 * over the same signal, with no progress window needed. Both windows are parentless, delete
 * themselves on close and are held by guarded pointers, which go null once the window is
 * destroyed.
 */
#include "MarrowbyFeatures/Updates/UpdateController.h"

#include "MarrowbyFeatures/Support/UrlOpener.h"
#include "MarrowbyFeatures/Updates/SheetEnding.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/NightBackground.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace marrowby {

namespace {

// Not owned. The destructor clears it only while it still points at the dying controller, so a
// replacement set earlier survives.
UpdateController* g_shared = nullptr;

QDialog* makeCheckingWindow() {
    auto* window = new QDialog;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Tesmira"));
    auto* column = NightBackground::fill(window, QMargins(24, 20, 24, 20), 16);
    QWidget* background = column->parentWidget();
    auto* label = new QLabel(QStringLiteral("Checking for updates…"), background);
    label->setObjectName(QStringLiteral("checking"));
    label->setFont(Theme::display(14, FontWeight::medium));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::text());
    label->setPalette(palette);
    column->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new GlassButtonStyle(QStringLiteral("Cancel"), background);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Escape and the title bar's close end in reject() too, so the rejected signal that
    // checkForUpdates() listens to covers them as well as this button.
    QObject::connect(cancel, &QPushButton::clicked, window, &QDialog::reject);
    row->addWidget(cancel);
    column->addLayout(row);
    window->setFixedWidth(340);
    return window;
}

}  // namespace

UpdateController::UpdateController(Parts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)) {}

UpdateController::~UpdateController() {
    if (g_shared == this) g_shared = nullptr;
    delete m_checking;
    delete m_result;
}

UpdateController* UpdateController::shared() {
    return g_shared;
}

void UpdateController::setShared(UpdateController* controller) {
    g_shared = controller;
}

void UpdateController::start() {
    if (m_standard || m_parts.feed.isEmpty()) return;
    UpdateNotifier::Parts parts = m_parts.notifier;
    // Strict parsing leaves a malformed feed invalid, so feedProblem() rejects it; tolerant
    // parsing might repair it into some other address.
    parts.feed = QUrl(m_parts.feed, QUrl::StrictMode);
    m_standard = std::make_unique<UpdateNotifier>(std::move(parts));
    // Connected before start(), which may already launch the first check, so that its result has a
    // listener.
    connect(m_standard.get(), &UpdateNotifier::speak, this, &UpdateController::present);
    emit standardChanged();
    // The controller stays after a failed start: the user's checks then report why.
    if (const auto problem = m_standard->start()) {
        const QString line = QStringLiteral("Tesmira: update notifier didn't start: ") + *problem;
        if (m_parts.log) {
            m_parts.log(line);
        } else {
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            std::fflush(stderr);
        }
    }
}

void UpdateController::checkForUpdates() {
    if (!m_standard) return;
    if (!m_checking) {
        m_checking = makeCheckingWindow();
        connect(m_checking.data(), &QDialog::rejected, this, [this] {
            if (m_standard) m_standard->cancel();
        });
    }
    // Shown before the check begins: with an unusable feed, check() concludes before it returns
    // and present() closes this window. In the reverse order the window would appear after its own
    // result and stay open.
    m_checking->show();
    m_checking->raise();
    m_standard->check(UpdateNotifier::Trigger::user);
}

void UpdateController::endSheetsBeforeRelaunch() {
    endAttachedSheets(QApplication::topLevelWidgets());
}

void UpdateController::present(const UpdateCheckResult& result) {
    if (m_checking) {
        // Closed without the cancel that its rejection would send.
        m_checking->disconnect(this);
        m_checking->close();
    }
    // A new result replaces one still on screen, so boxes from successive checks don't pile up.
    if (m_result) m_result->close();

    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The version comes from the feed: plain text. The format is the main text's only, so a
    // failure's reason is made literal where it is set.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QStringLiteral("Tesmira"));
    switch (result.kind) {
        case UpdateCheckResult::Kind::newer: {
            // Without a valid version in the feed the build stands in: no version and build 412
            // give "Tesmira 412 is available."
            const QString name = QString::fromStdString(result.version.value_or(result.build));
            box->setText(QStringLiteral("Tesmira %1 is available.").arg(name));
            auto* open =
                box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
            open->setObjectName(QStringLiteral("openDownloadPage"));
            // The reject role makes this the button that Escape and closing the window stand for.
            box->addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole)
                ->setObjectName(QStringLiteral("notNow"));
            box->setDefaultButton(open);
            // Copied because the result is only borrowed for the signal, while the click comes
            // later.
            const QUrl page = result.page;
            connect(open, &QPushButton::clicked, this, [this, page] {
                if (m_parts.urls) m_parts.urls->open(page);
            });
            break;
        }
        case UpdateCheckResult::Kind::current:
            box->setText(QStringLiteral("Tesmira is up to date."));
            box->addButton(QMessageBox::Ok);
            break;
        case UpdateCheckResult::Kind::failed:
            box->setIcon(QMessageBox::Warning);
            box->setText(QStringLiteral("Couldn't check for updates."));
            box->setInformativeText(literalText(result.reason));
            box->addButton(QMessageBox::Ok);
            break;
    }
    m_result = box;
    // open() returns at once, so the notifier's emit isn't held up until the user answers.
    box->open();
}

}  // namespace marrowby
