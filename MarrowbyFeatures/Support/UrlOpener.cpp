/*
 * Checks an address, runs the opener program on it as a child process and reports the outcome
 * through a callback. open() and openFolder() refuse what does not qualify and fill in a missing
 * callback; launch() then starts the process and returns without waiting. Either of two process
 * signals can report, through one shared callback that is emptied on first use. The m_running
 * object is both the parent of the processes and the context of the queued reports, so neither
 * outlives the opener.
 */
#include "MarrowbyFeatures/Support/UrlOpener.h"

#include "MarrowbyFeatures/Components/AddressField.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace marrowby {

namespace {

// Nothing took the address: say so and let the user take it elsewhere.
void showOpenFailure(const QUrl& url) {
    auto* dialog = new QDialog(QApplication::activeWindow());
    dialog->setObjectName(QStringLiteral("openFailed"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Tesmira"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Couldn't open the link."), dialog);
    title->setFont(Theme::display(15, FontWeight::semibold));
    auto* text = new QLabel(
        QStringLiteral("No browser or mail program on this computer took it. Copy the address "
                       "to open it yourself."),
        dialog);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, Theme::secondary());
    text->setPalette(palette);
    auto* ok = new GlassButtonStyle(QStringLiteral("OK"), dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QAbstractButton::clicked, dialog, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(new AddressField(url.toString(QUrl::FullyEncoded), dialog));
    layout->addLayout(row);
    // Unlike exec(), open() returns at once, so the dialog has to live on the heap and delete
    // itself on closing.
    dialog->open();
}

}  // namespace

UrlOpener::UrlOpener() : UrlOpener(QStringLiteral("xdg-open")) {}

UrlOpener::UrlOpener(QString program)
    : m_program(std::move(program)), m_running(std::make_unique<QObject>()) {}

UrlOpener::~UrlOpener() {
    for (auto* process : m_running->findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        // Disconnected first, so that the finished() caused by kill() reports nothing. The wait,
        // at most a second for each process, lets it end before its QProcess is destroyed.
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
}

bool UrlOpener::isAllowed(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

bool UrlOpener::open(const QUrl& url, Done done) {
    if (!isAllowed(url)) return false;
    if (!done) {
        done = [url](bool opened) {
            if (!opened) showOpenFailure(url);
        };
    }
    launch(url, std::move(done));
    return true;
}

bool UrlOpener::openFolder(const QString& folder, Done done) {
    const QFileInfo info(folder);
    if (!info.isAbsolute() || !info.isDir()) return false;
    if (!done) done = [](bool) {};
    launch(QUrl::fromLocalFile(info.absoluteFilePath()), std::move(done));
    return true;
}

void UrlOpener::launch(const QUrl& url, Done done) {
    auto* process = new QProcess(m_running.get());
    process->setProgram(m_program);
    process->setArguments({QString::fromUtf8(url.toEncoded())});
    // The opener's and the browser's output is theirs: nothing of the address reaches a log,
    // and no pipe of ours ties the browser to this process.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Reported queued: a program that cannot start may say so inside start().
    QObject* context = m_running.get();
    // Both handlers below hold their own copy of `report`, so the callback sits behind a shared
    // pointer: the first report takes it out, and a second finds it empty and returns.
    auto pending = std::make_shared<Done>(std::move(done));
    const auto report = [process, context, pending](bool opened) {
        process->deleteLater();
        Done done = std::exchange(*pending, nullptr);
        if (!done) return;
        // With m_running as the context, a report still queued when the opener is destroyed is
        // dropped instead of being run.
        QMetaObject::invokeMethod(
            context, [done = std::move(done), opened] { done(opened); }, Qt::QueuedConnection);
    };
    // A crash reports through finished(); a program that never ran only through the error.
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [report](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) report(false);
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [report](int code, QProcess::ExitStatus status) {
                         // An opener that ran but exited with, say, code 3 counts as not having
                         // taken the address, as does one that crashed.
                         report(status == QProcess::NormalExit && code == 0);
                     });
    process->start();
}

}  // namespace marrowby
