#include "MarrowbyFeatures/Support/UrlOpener.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace marrowby {
namespace {

class RecordingOpener final : public UrlOpener {
public:
    std::vector<QUrl> launched;

protected:
    bool launch(const QUrl& url) override {
        launched.push_back(url);
        return true;
    }
};

TEST(UrlOpener, OpensOnlyWebAndMailAddresses) {
    struct Case {
        const char* url;
        bool opens;
    };
    for (const Case& c :
         {Case{"https://tesmira.example/about", true}, Case{"http://tesmira.example/", true},
          Case{"HTTPS://tesmira.example/terms", true}, Case{"mailto:support@tesmira.example", true},
          Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
          Case{"ftp://tesmira.example/", false},
          Case{"example.tesmira.app://callback?code=1", false}, Case{"smb://host/share", false},
          Case{"https://", false}, Case{"mailto:", false}, Case{"", false},
          Case{"/relative/path", false}}) {
        SCOPED_TRACE(c.url);
        RecordingOpener opener;
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(opener.open(url), c.opens);
        EXPECT_EQ(opener.launched.size(), c.opens ? 1u : 0u);
        EXPECT_EQ(UrlOpener::isAllowed(url), c.opens);
    }
}

}  // namespace
}  // namespace marrowby
