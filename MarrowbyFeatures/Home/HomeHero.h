// The home page's hero (the question, what the guide is, example searches) and its panel of
// claims about the prices.
#pragma once

#include "MarrowbyUI/Effects/NeonText.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace marrowby {

class Chip;

// "WHAT IS YOUR / CARD WORTH?": each line on one line, shrunk to at most 70 % of 44 px to fit,
// then elided. One heading for assistive technology.
class HomeTitle final : public QWidget {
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
    [[nodiscard]] QLabel* description() const { return m_description; }
    [[nodiscard]] QList<Chip*> chips() const { return m_chips; }
    // The key of "Find a Card…" in the shell's key table.
    [[nodiscard]] static QString findKey();

private:
    HomeTitle* m_title;
    QLabel* m_description;
    QList<Chip*> m_chips;
};

class ProofPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ProofPanel(QWidget* parent = nullptr);
};

}  // namespace marrowby
