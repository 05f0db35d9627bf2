// Hands web and mail addresses to the desktop. Every link of the windows goes through here.
#pragma once

class QUrl;

namespace marrowby {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Opens http, https and mailto addresses with the desktop's browser or mail program; any
    // other address is refused without a word. False when refused or when the desktop failed.
    virtual bool open(const QUrl& url);

    // Whether open() would hand the address on.
    [[nodiscard]] static bool isAllowed(const QUrl& url);

protected:
    // The hand-off itself; tests override it so no browser starts.
    virtual bool launch(const QUrl& url);
};

}  // namespace marrowby
