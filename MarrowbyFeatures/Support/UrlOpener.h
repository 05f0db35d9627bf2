// Hands web and mail addresses to the desktop. Every link of the windows goes through here.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QUrl;

namespace marrowby {

// Runs the desktop's opener (xdg-open) for each address without waiting for it, and learns from
// its exit status whether the address was taken. GUI thread only.
class UrlOpener {
public:
    // Whether the desktop took the address: false when the opener could not start or exited
    // with an error.
    using Done = std::function<void(bool opened)>;

    UrlOpener();
    // Runs `program <address>` in place of xdg-open (tests use a stand-in).
    explicit UrlOpener(QString program);
    // Ends the openers still running; a browser one of them started keeps running.
    virtual ~UrlOpener();
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;

    // Opens http, https and mailto addresses with the desktop's browser or mail program; any
    // other address is refused without a word, and the answer is false. Otherwise true, and
    // `done` runs once, on the GUI thread in a later turn, when the opener has ended (an opener
    // may wait for the browser it started, so that can be much later, or never). Without `done`
    // a failure is shown in a small window that offers the address to copy.
    bool open(const QUrl& url, Done done = {});

    // Shows a local folder in the desktop's file manager; false (and nothing run) when the path
    // is not an existing folder. `done` as for open().
    bool openFolder(const QString& folder, Done done = {});

    // Whether open() would hand the address on.
    [[nodiscard]] static bool isAllowed(const QUrl& url);

protected:
    // The hand-off itself, which never blocks; tests override it so no browser starts.
    virtual void launch(const QUrl& url, Done done);

private:
    QString m_program;
    std::unique_ptr<QObject> m_running;  // parent of the openers that have not ended
};

}  // namespace marrowby
