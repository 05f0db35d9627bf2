// An underlined cyan text button for web links and secondary actions.
#pragma once

#include <QAbstractButton>

#include <functional>

namespace marrowby {

// The title is shown as given, in mono 12 with an underline in the text's own colour; the
// pointing hand shows while the pointer is over it. A click runs the action.
class NeonLink final : public QAbstractButton {
    Q_OBJECT

public:
    NeonLink(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    // The title as shown; text() holds it with "&" doubled, so it never makes a mnemonic.
    [[nodiscard]] const QString& title() const { return m_title; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

}  // namespace marrowby
