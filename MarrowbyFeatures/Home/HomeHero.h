// The home page's hero (the question, what the guide is, example searches) and its panel of
// claims about the prices.
#pragma once

#include "MarrowbyUI/Effects/NeonText.h"
#include "MarrowbyUI/Support/Bleed.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace marrowby {

class Chip;

// "WHAT IS YOUR / CARD WORTH?": each line on one line, shrunk to at most 70 % of 44 px to fit,
// then elided. One heading for assistive technology. The glow past the lines' end is its bleed,
// so what stands beside the title stands beside its letters.
class HomeTitle final : public QWidget, public Bleed {
    Q_OBJECT
public:
    explicit HomeTitle(QWidget* parent = nullptr);

    static constexpr qreal fullSize = 44;
    static constexpr qreal minimumScale = 0.7;
    // The font size the lines take in `width`.
    [[nodiscard]] qreal fontSizeFor(qreal width) const;
    [[nodiscard]] QStringList shownLines() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] QMargins bleed() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    NeonText m_lines[2];
    int m_margin = 0;
    qreal m_builtFor = -1;
};

class HomeQuestion final : public QWidget {
    Q_OBJECT
public:
    using SetQuery = std::function<void(const QString&)>;

    HomeQuestion(SetQuery setQuery, QStringList examples, QWidget* parent = nullptr);

    [[nodiscard]] HomeTitle* title() const { return m_title; }
    [[nodiscard]] QWidget* sign() const { return m_sign; }
    [[nodiscard]] QLabel* description() const { return m_description; }
    [[nodiscard]] QList<Chip*> chips() const { return m_chips; }
    // The key of "Find a Card…" in the shell's key table.
    [[nodiscard]] static QString findKey();

private:
    HomeTitle* m_title;
    QWidget* m_sign;
    QLabel* m_description;
    QList<Chip*> m_chips;
};

class ProofPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ProofPanel(QWidget* parent = nullptr);
};

}  // namespace marrowby
