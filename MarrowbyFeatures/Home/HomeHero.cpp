/*
 * Builds the top of the home page: a glowing two-line title that fits its font to its width, the
 * question block around it, and a panel of fixed claims. HomeTitle prepares its lines in
 * rebuild(), on construction and on resize, so that painting only draws what is ready.
 * HomeQuestion sets the title beside a vertical sign, with the description below and then a
 * wrapping row of the search key and example chips. A chip hands its text to the setter given by
 * the caller. ProofPanel is built once in its constructor and does not change.
 */
#include "MarrowbyFeatures/Home/HomeHero.h"

#include "MarrowbyFeatures/Browse/FlowLayout.h"
#include "MarrowbyFeatures/Browse/VerticalSign.h"
#include "MarrowbyFeatures/Home/HomeAccessibility.h"
#include "MarrowbyFeatures/RootView/ShellKeys.h"
#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace marrowby {

namespace {

constexpr qreal kTitleSpacing = 2;
constexpr qreal kTitleGlow = 14;

// `i` must be 0 or 1. The strings are static, so the returned reference stays valid.
const QString& lineText(int i) {
    static const QString lines[2] = {QStringLiteral("WHAT IS YOUR"), QStringLiteral("CARD WORTH?")};
    return lines[i];
}

QLabel* monoLabel(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::mono(12, FontWeight::regular));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// The find key as a small outlined, glowing plate.
class KeyPlate final : public QWidget {
public:
    KeyPlate(const QString& key, QWidget* parent) : QWidget(parent) {
        QFont font = Theme::mono(12, FontWeight::semibold);
        QColor outline = Theme::accent();
        outline.setAlphaF(0.7);
        m_plate.setFormat(
            {key, font, Theme::accent(), Theme::accent(), NeonGlow::layers(5), 6, 2, outline});
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(key);
    }
    // Leaves the margin free on both sides of the rounded-up plate: a plate 30.2 wide with a
    // margin of 5 asks for 31 + 10 = 41. paintEvent() offsets by the same margin, so the two must
    // change together.
    QSize sizeHint() const override {
        const int m = m_plate.margin();
        return QSize(static_cast<int>(std::ceil(m_plate.size().width())) + 2 * m,
                     static_cast<int>(std::ceil(m_plate.size().height())) + 2 * m);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_plate.paint(p, QPointF(m_plate.margin(), m_plate.margin()));
    }

private:
    NeonText m_plate;
};

// A row holding a widget of limited width at the left. Its height then follows that width: a
// column asked for the height of a wrapping widget would otherwise ask at the column's width.
QHBoxLayout* capped(QWidget* widget) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 against 0 lets the widget grow first, up to its maximum width, and the spacer
    // takes the rest: a widget capped at 420 in a row of 700 leaves 280 empty.
    row->addWidget(widget, 1);
    row->addStretch(0);
    return row;
}

}  // namespace

HomeTitle::HomeTitle(QWidget* parent) : QWidget(parent) {
    // Called here so that the heading role is available as soon as a title exists, without a
    // separate start-up step.
    installHomeAccessibleFactory();
    setAccessibleName(QStringLiteral("What is your card worth?"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Has to come before rebuild(), which takes the margin off the width.
    m_margin = NeonGlow::margin(kTitleGlow);
    rebuild();
}

// The wider line at full size decides, so both lines share one size. If it does not fit, the size
// shrinks in proportion and is rounded down to a tenth, but not below 44 * 0.7 = 30.8. With a
// widest line of 400, a width of 350 gives 38.5; a width of 200 would give 22 and so gets 30.8,
// which leaves rebuild() to elide the text.
qreal HomeTitle::fontSizeFor(qreal width) const {
    const QFont font = Theme::display(fullSize, FontWeight::bold);
    const QFontMetricsF metrics(font);
    const qreal widest =
        std::max(metrics.horizontalAdvance(lineText(0)), metrics.horizontalAdvance(lineText(1)));
    // The second test keeps a font that measures nothing from causing a division by zero.
    if (widest <= width || widest <= 0) return fullSize;
    return std::max(fullSize * minimumScale, std::floor(fullSize * width / widest * 10) / 10);
}

// Reads the text back from the prepared lines, so a line that was elided is returned with its
// ellipsis.
QStringList HomeTitle::shownLines() const {
    return {m_lines[0].format().text, m_lines[1].format().text};
}

void HomeTitle::rebuild() {
    const qreal available = std::max(0, width() - 2 * m_margin);
    // Only the width matters, so a change of height alone costs no new text layout. m_builtFor
    // starts at -1, which no clamped width can equal, so the first call gets past this test.
    if (available == m_builtFor) return;
    m_builtFor = available;
    const qreal size = width() > 0 ? fontSizeFor(available) : fullSize;
    const QFont font = Theme::display(size, FontWeight::bold);
    const QFontMetricsF metrics(font);
    const QColor colours[2] = {Theme::text(), Theme::magenta()};
    const QColor glows[2] = {Theme::accent(), Theme::magenta()};
    for (int i = 0; i < 2; ++i) {
        // A width of zero keeps the whole text; eliding to zero would leave nothing of it.
        const QString text =
            width() > 0 ? metrics.elidedText(lineText(i), Qt::ElideRight, available) : lineText(i);
        m_lines[i].setFormat(
            {text, font, colours[i], glows[i], NeonGlow::layers(kTitleGlow), 0, 0, QColor()});
    }
    updateGeometry();
}

QSize HomeTitle::sizeHint() const {
    const QFontMetricsF metrics(Theme::display(fullSize, FontWeight::bold));
    const qreal w =
        std::max(metrics.horizontalAdvance(lineText(0)), metrics.horizontalAdvance(lineText(1)));
    // The full-size lines' height whatever size they take now: shrinking to fit a narrow
    // column must not make the layout ask again for the height.
    const NeonText full({lineText(0), Theme::display(fullSize, FontWeight::bold), Theme::text(),
                         Theme::accent(), NeonGlow::layers(kTitleGlow), 0, 0, QColor()});
    const qreal h = 2 * full.size().height() + kTitleSpacing;
    return QSize(static_cast<int>(std::ceil(w)) + 2 * m_margin,
                 static_cast<int>(std::ceil(h)) + 2 * m_margin);
}

// Lets a column squeeze the title to 40 px of text plus its margins, where rebuild() shrinks and
// elides the lines. The height stays that of the full-size title.
QSize HomeTitle::minimumSizeHint() const {
    return QSize(2 * m_margin + 40, sizeHint().height());
}

QMargins HomeTitle::bleed() const {
    // The leading glow stays inside, where the column starts.
    return QMargins(0, 0, m_margin, 0);
}

void HomeTitle::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild();
}

void HomeTitle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_lines[0].paint(painter, QPointF(m_margin, m_margin));
    // The second line starts below the first one's present height, so shrunken lines stay close
    // together and the height left over falls below them.
    m_lines[1].paint(painter,
                     QPointF(m_margin, m_margin + m_lines[0].size().height() + kTitleSpacing));
}

// NativeText writes the shortcut in the platform's own notation, such as the modifier symbols on
// macOS.
QString HomeQuestion::findKey() {
    return shellKey(ShellKey::find).toString(QKeySequence::NativeText);
}

HomeQuestion::HomeQuestion(SetQuery setQuery, QStringList examples, QWidget* parent)
    : QWidget(parent), m_title(new HomeTitle(this)), m_sign(nullptr) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    // The sign stands 14 beside the title's letters; the row's rest is empty.
    addByContent(top, m_title, Qt::AlignTop);
    // In a column of its own with a stretch below: a fixed-size sign placed by its content would
    // cap the row's height at its own and cut the title.
    auto* signColumn = new QVBoxLayout;
    signColumn->setContentsMargins(0, 0, 0, 0);
    m_sign = new VerticalSign(QStringLiteral("相場鑑定"), this);
    addByContent(signColumn, m_sign);
    signColumn->addStretch(1);
    top->addLayout(signColumn);
    top->addStretch(1);
    column->addLayout(top);

    m_description = new QLabel(
        QStringLiteral("The reference price guide for card collectors: every Pokémon, One Piece, "
                       "Magic, Lorcana and Yu-Gi-Oh! card by condition and market, each price "
                       "with its source and age."),
        this);
    m_description->setWordWrap(true);
    m_description->setMaximumWidth(420);
    m_description->setFont(Theme::display(14, FontWeight::regular));
    QPalette palette = m_description->palette();
    palette.setColor(QPalette::WindowText, Theme::secondary());
    m_description->setPalette(palette);
    // With Minimum as the vertical policy, the layout may give the label more height than its hint
    // but not less.
    m_description->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    column->addLayout(capped(m_description));

    auto* row = new QWidget(this);
    row->setMaximumWidth(440);
    auto* flow = new FlowLayout(row, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // The key plate and its words share one widget, so the flow moves them to a new line together.
    auto* hint = new QWidget(row);
    auto* hintLayout = new QHBoxLayout(hint);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(6);
    hintLayout->addWidget(new KeyPlate(findKey(), hint));
    hintLayout->addWidget(monoLabel(QStringLiteral("to search · try"), Theme::secondary(), hint));
    hint->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    flow->addWidget(hint);
    for (const QString& example : examples) {
        // The query setter may destroy this page: the chip's click must not outlive it.
        auto* chip = new Chip(example, false, [setQuery, example] {
            // Calling an empty std::function throws, so without a setter a click does nothing.
            if (setQuery) setQuery(example);
        });
        // The chip is created without a parent. From here the row owns it, and m_chips holds plain
        // pointers that are valid only as long as the row.
        chip->setParent(row);
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    column->addLayout(capped(row));
}

ProofPanel::ProofPanel(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new HUDPanel(Theme::violet(), Theme::surface(), this);
    panel->setPadding(16);
    outer->addWidget(panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    QFont headerFont = Theme::display(14, FontWeight::bold);
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    auto* title = new NeonLabel(QStringLiteral("PRICES YOU CAN CHECK"), headerFont, Theme::text(),
                                Qt::transparent, 0, panel);
    header->addWidget(title);
    header->addWidget(new KanaPlate(QStringLiteral("出典"), Theme::magenta(), panel));
    header->addStretch(1);
    column->addLayout(header);

    // A null detail marks a claim without a second line, as for "Free to use"; the loop tests for
    // it before making the label.
    const std::pair<const char*, const char*> claims[] = {
        {"Every price names its source", "Cardmarket, TCG market data, Scryfall, Lorcast"},
        {"Every price shows its age", "updated times on each tag"},
        {"History you can read", "per printing, condition and market"},
        {"Free to use", nullptr},
    };
    for (const auto& [claim, detail] : claims) {
        auto* block = new QVBoxLayout;
        block->setSpacing(1);
        auto* head = new QLabel(QString::fromUtf8(claim), panel);
        head->setFont(Theme::display(13, FontWeight::semibold));
        QPalette palette = head->palette();
        palette.setColor(QPalette::WindowText, Theme::text());
        head->setPalette(palette);
        block->addWidget(head);
        if (detail)
            block->addWidget(monoLabel(QString::fromUtf8(detail), Theme::secondary(), panel));
        column->addLayout(block);
    }
}

}  // namespace marrowby
