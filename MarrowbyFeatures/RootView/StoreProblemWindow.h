// The window that says the collection's file cannot be used, names it and the reason, and lets
// the user decide: nothing is written to the file until then.
#pragma once

#include "MarrowbyCore/Store/StoreError.h"

#include <QDialog>

#include <filesystem>

class QAbstractButton;
class QLabel;

namespace marrowby {

class UrlOpener;

class StoreProblemWindow final : public QDialog {
    Q_OBJECT
public:
    enum class Choice { quit, tryAgain, startNew };

    // `path` may be empty when even the file's place is unknown (no home folder). The startNew
    // button reads "Start a New Collection" for a damaged file, which is set aside, and "Use a
    // Temporary Collection" for any other cause. Without `offerStartNew` (the temporary store
    // is what failed) there is neither.
    StoreProblemWindow(std::filesystem::path path, StoreError error, UrlOpener* urls,
                       QWidget* parent = nullptr, bool offerStartNew = true);

    // Quit until the user picked another button (closing the window quits too).
    [[nodiscard]] Choice choice() const { return m_choice; }

    // Try Again helps only a cause that can pass: access or space, or one without a name.
    [[nodiscard]] static bool offersTryAgain(StoreError::Cause cause);
    // The reason in plain words.
    [[nodiscard]] static QString reason(const StoreError& error);

    [[nodiscard]] QLabel* reasonLabel() const { return m_reason; }
    [[nodiscard]] QLabel* adviceLabel() const { return m_advice; }
    [[nodiscard]] QAbstractButton* button(Choice choice) const;
    [[nodiscard]] QAbstractButton* openFolderButton() const { return m_openFolder; }

private:
    void choose(Choice choice);

    Choice m_choice = Choice::quit;
    QLabel* m_reason = nullptr;
    QLabel* m_advice = nullptr;
    QAbstractButton* m_quit = nullptr;
    QAbstractButton* m_tryAgain = nullptr;
    QAbstractButton* m_startNew = nullptr;
    QAbstractButton* m_openFolder = nullptr;
};

}  // namespace marrowby
