// A URL opener that records what would have been opened; nothing is launched.
#pragma once

#include "MarrowbyFeatures/Support/UrlOpener.h"

#include <QUrl>

#include <vector>

namespace marrowby::test {

class RecordingUrlOpener final : public UrlOpener {
public:
    std::vector<QUrl> opened;

protected:
    bool launch(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
};

}  // namespace marrowby::test
