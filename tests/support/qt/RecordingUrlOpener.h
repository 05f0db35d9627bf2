// A URL opener that records what would have been opened; nothing is launched, and no answer
// comes, as from a browser that is still open.
#pragma once

#include "MarrowbyFeatures/Support/UrlOpener.h"

#include <QUrl>

#include <vector>

namespace marrowby::test {

class RecordingUrlOpener final : public UrlOpener {
public:
    std::vector<QUrl> opened;

protected:
    void launch(const QUrl& url, Done) override { opened.push_back(url); }
};

}  // namespace marrowby::test
