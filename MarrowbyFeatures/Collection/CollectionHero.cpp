/*
 * Shows what the collection, or the binder it is filtered to, is worth: a heading, a price tag
 * with its changes, two pickers, a chart and notes. The constructor builds the lasting widgets and
 * connects the model's signals to the update methods, which read the model afresh. Picker clicks
 * go the other way, into the model, whose signals then bring the pickers and texts into line.
 * ValueRow chooses an arrangement from its width and is refitted after updateValue() changes its
 * parts. The price tag, badges, busy bar and cooldown strip are replaced as the state changes, so
 * pointers to them should not be kept across updates.
 */
#include "MarrowbyFeatures/Collection/CollectionHero.h"

#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyUI/Components/ChipPicker.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Prices/ChangeBadge.h"
#include "MarrowbyUI/Prices/ChartPoint.h"
#include "MarrowbyUI/Prices/PriceChart.h"
#include "MarrowbyUI/Prices/PriceTag.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>

#include <algorithm>

namespace marrowby {

namespace {

// The size is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QFont noteFont() {
    return Theme::mono(12, FontWeight::regular);
}

// Plain text keeps names and messages from being read as markup, and the colour is set through the
// palette's WindowText role, which QLabel draws with.
QLabel* note(const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(noteFont());
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A note with its symbol beside the first line; the row is hidden until it has a text.
QLabel* symbolNote(QStringView symbol, const QColor& colour, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    // The icon is as tall as one line of the note's font and sits at the top of the row, so it
    // stays centred on the first line when the text wraps.
    icon->setFixedSize(12, QFontMetrics(noteFont()).height());
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(Symbols::pixmap(symbol, 12, colour, parent->devicePixelRatioF()));
    icon->setAccessibleName(QString());
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = note(colour, row);
    layout->addWidget(label, 1);
    row->hide();
    // Callers keep only the label; the row is reached as its parent, which setNote() and
    // shownText() rely on.
    return label;
}

// Shows or hides the whole row, so it is meant for labels from symbolNote(). Given a bare note()
// label it would hide the panel that holds it. Without a text the row is hidden and the label
// keeps its old words, which is why shownText() checks visibility before reading them.
void setNote(QLabel* label, const std::optional<QString>& text) {
    QWidget* row = label->parentWidget();
    if (text && label->text() != *text) label->setText(*text);
    row->setHidden(!text);
}

// isVisibleTo ignores whether `within` itself is on screen, so the answer is right before the page
// is first shown.
QString shownText(const QLabel* label, const QWidget* within) {
    return label->parentWidget()->isVisibleTo(within) ? label->text() : QString();
}

void setText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

// Exclusive chips in a row; `pick` gets the index clicked.
QButtonGroup* segmented(const QString& name, const QStringList& titles,
                        std::function<void(int)> pick, QWidget* parent) {
    auto* picker = new ChipPicker(name, titles, parent);
    QObject::connect(picker, &ChipPicker::picked, picker, std::move(pick));
    return picker->group();
}

// Relies on the picker's button group having a widget as its parent; the result is null otherwise.
QWidget* boxOf(const QButtonGroup* group) {
    return qobject_cast<QWidget*>(group->parent());
}

// A plain container that keeps its children's glow inside its geometry.
class BleedBox final : public QWidget, public Bleed {
public:
    BleedBox(QMargins bleed, QWidget* parent) : QWidget(parent), m_bleed(bleed) {}
    [[nodiscard]] QMargins bleed() const override { return m_bleed; }

private:
    QMargins m_bleed;
};

QMargins uniform(int margin) {
    return QMargins(margin, margin, margin, margin);
}

}  // namespace

// The value block and the two pickers, in the first of three arrangements that fits the width:
// side by side with the pickers stacked at the trailing end; the pickers in a row under the
// block; the pickers one above the other under the block. The arrangement lives on a body, so
// the row answers height-for-width itself for the arrangement a width chooses.
class CollectionHero::ValueRow final : public QWidget, public Bleed {
public:
    enum class Form { wide, narrow, stacked };

    // Builds the wide arrangement by hand, since arrange() returns early for the form already in
    // m_form and that starts as wide. The margins reserve room for the price tag's glow around the
    // content.
    explicit ValueRow(QWidget* parent)
        : QWidget(parent),
          m_bleed(uniform(NeonGlow::margin(PriceTag::metrics(PriceTag::Size::hero).glow))) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        m_body = new QWidget(this);
        m_layout = new QBoxLayout(QBoxLayout::LeftToRight, m_body);
        m_layout->setContentsMargins(m_bleed);
        m_layout->setSpacing(24);
        m_block = new QHBoxLayout;
        m_block->setSpacing(20);
        m_layout->addLayout(m_block);
        m_layout->addStretch(1);
        // Index 1 is the stretch: the block was added before it and the pickers come after.
        // Inserting an item ahead of it would make this pick the wrong one.
        m_spacer = m_layout->itemAt(1)->spacerItem();
        m_pickers = new QBoxLayout(QBoxLayout::TopToBottom);
        m_pickers->setSpacing(8);
        m_layout->addLayout(m_pickers);
        m_layout->setAlignment(m_block, Qt::AlignLeft | Qt::AlignVCenter);
        m_layout->setAlignment(m_pickers, Qt::AlignRight | Qt::AlignVCenter);
    }

    [[nodiscard]] QWidget* body() const { return m_body; }

    // Unlike addWidget, addItem does not reparent a widget, so the parts must already be children
    // of body(). This has to run before a size is asked for, as arrangedSize() reads all four
    // pointers.
    void setParts(PriceTag* tag, QWidget* moves, QWidget* range, QWidget* mode) {
        m_block->addItem(new BleedItem(tag));
        m_block->setAlignment(tag, Qt::AlignVCenter);
        m_block->addItem(new BleedItem(moves));
        m_block->setAlignment(moves, Qt::AlignVCenter);
        addByContent(m_pickers, range, Qt::AlignRight);
        addByContent(m_pickers, mode, Qt::AlignRight);
        m_tag = tag;
        m_moves = moves;
        m_range = range;
        m_mode = mode;
    }

    // Puts `tag` where `old` was; deletes `old`.
    void replaceTag(PriceTag* old, PriceTag* tag) {
        m_block->removeWidget(old);
        delete old;
        m_block->insertItem(0, new BleedItem(tag));
        m_block->setAlignment(tag, Qt::AlignVCenter);
        // A child created under a parent that is already on screen stays hidden until it is shown,
        // and arrangedSize() leaves hidden parts out.
        tag->show();
        // Set before refit(), which measures the tag through this pointer; the old one has been
        // deleted.
        m_tag = tag;
        refit();
    }

    [[nodiscard]] Form form() const { return m_form; }

    // The preferred size of an arrangement, measured from the parts' sizes; the layout itself
    // is only switched when the shown arrangement changes.
    [[nodiscard]] QSize arrangedSize(Form form) const {
        auto content = [](const QWidget* widget) {
            // A hidden part gives an invalid size, which counts as empty: the block then drops the
            // 20 gap, and the height of -1 loses to the other part's.
            return widget->isHidden() ? QSize() : widget->sizeHint().shrunkBy(bleedOf(widget));
        };
        const QSize tag = content(m_tag);
        const QSize moves = content(m_moves);
        const QSize block(tag.width() + (moves.isEmpty() ? 0 : 20 + moves.width()),
                          std::max(tag.height(), moves.height()));
        const QSize range = content(m_range);
        const QSize mode = content(m_mode);
        QSize size;
        switch (form) {
            case Form::wide:
                size = QSize(block.width() + 24 + std::max(range.width(), mode.width()),
                             std::max(block.height(), range.height() + 8 + mode.height()));
                break;
            case Form::narrow:
                size = QSize(std::max(block.width(), range.width() + 10 + mode.width()),
                             block.height() + 12 + std::max(range.height(), mode.height()));
                break;
            case Form::stacked:
                size = QSize(std::max({block.width(), range.width(), mode.width()}),
                             block.height() + 12 + range.height() + 8 + mode.height());
                break;
        }
        return size.grownBy(m_bleed);
    }

    // After a change of the parts' sizes.
    void refit() {
        updateGeometry();
        follow(width());
    }

    [[nodiscard]] QMargins bleed() const override { return m_bleed; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // Answers for the form that `width` would choose, not the one on show, so the parent layout
    // can ask about widths before it applies one.
    [[nodiscard]] int heightForWidth(int width) const override {
        return arrangedSize(formFor(width)).height();
    }
    [[nodiscard]] QSize sizeHint() const override { return arrangedSize(Form::wide); }
    // The stacked width is the narrowest the row can take; without this override the row could not
    // be relied on to shrink that far. The height is left to heightForWidth().
    [[nodiscard]] QSize minimumSizeHint() const override {
        return QSize(arrangedSize(Form::stacked).width(), 0);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        follow(event->size().width());
        // The body is in no layout, so the row sizes it by hand, after follow() has switched it to
        // the form for the new width.
        m_body->setGeometry(rect());
        QWidget::resizeEvent(event);
    }

    bool event(QEvent* event) override {
        // A part's size changed: the arrangement may change with it.
        if (event->type() == QEvent::LayoutRequest) refit();
        return QWidget::event(event);
    }

private:
    // The first arrangement whose preferred width is offered.
    [[nodiscard]] Form formFor(int width) const {
        if (width >= arrangedSize(Form::wide).width()) return Form::wide;
        if (width >= arrangedSize(Form::narrow).width()) return Form::narrow;
        return Form::stacked;
    }

    void follow(int width) {
        const Form before = m_form;
        arrange(formFor(width));
        // Another form has another height for the same width, so the parent layout must ask again.
        // Doing this only on a change keeps an ordinary resize from triggering a further layout
        // pass.
        if (m_form != before) updateGeometry();
    }

    // Switches direction, spacing and alignment of the existing layouts without moving a widget to
    // another parent. m_form is updated with them, as form() and the early return depend on the
    // two agreeing.
    void arrange(Form form) {
        if (m_form == form) return;
        m_form = form;
        const bool wide = form == Form::wide;
        m_layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_layout->setSpacing(wide ? 24 : 12);
        // The spacer only pushes the pickers to the trailing end of the wide row.
        m_spacer->changeSize(0, 0, wide ? QSizePolicy::Expanding : QSizePolicy::Minimum,
                             QSizePolicy::Minimum);
        m_layout->setAlignment(
            m_block, wide ? Qt::AlignLeft | Qt::AlignVCenter : Qt::Alignment(Qt::AlignLeft));
        m_layout->setAlignment(
            m_pickers, wide ? Qt::AlignRight | Qt::AlignVCenter : Qt::Alignment(Qt::AlignLeft));
        // The narrow form alone puts the pickers next to each other; wide and stacked both keep
        // them one above the other and differ in the side they align to.
        const bool inRow = form == Form::narrow;
        m_pickers->setDirection(inRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_pickers->setSpacing(inRow ? 10 : 8);
        const Qt::Alignment picker =
            wide ? Qt::AlignRight : (inRow ? Qt::AlignVCenter : Qt::AlignLeft);
        m_pickers->setAlignment(m_range, picker);
        m_pickers->setAlignment(m_mode, picker);
        // Qt does not notice a spacer's changeSize() by itself; the layout has to be invalidated
        // for the new policy to count.
        m_layout->invalidate();
    }

    QMargins m_bleed;
    QWidget* m_body;
    QBoxLayout* m_layout;
    QHBoxLayout* m_block;
    QSpacerItem* m_spacer;
    QBoxLayout* m_pickers;
    QWidget* m_tag = nullptr;
    QWidget* m_moves = nullptr;
    QWidget* m_range = nullptr;
    QWidget* m_mode = nullptr;
    Form m_form = Form::wide;
};

CollectionHero::CollectionHero(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new HUDPanel(Theme::accent(), Theme::surface(), this);
    panel->setPadding(20);
    outer->addWidget(panel);
    m_column = new QVBoxLayout(panel);
    m_column->setSpacing(14);

    m_header =
        new SignHeader(title(m_model), QStringLiteral("価格"), Theme::accent(), nullptr, panel);
    addByContent(m_column, m_header);

    m_valueRow = new ValueRow(panel);
    QWidget* body = m_valueRow->body();
    // Kept beside the tag so that updateValue() can tell when the wording has changed. The zero
    // amount is a placeholder until the first updateValue() below.
    m_tagLabel = tagLabel(m_model.mode(), std::string(rawValue(m_model.market())));
    m_tag = new PriceTag(Money{0, m_model.currency()}, PriceTag::Size::hero, m_tagLabel,
                         QStringLiteral("no price"), true, body);
    // The today and paid rows, each a badge and its word; a row hides with both.
    auto* moves = new BleedBox(uniform(NeonGlow::margin(ChangeBadge::glowRadius)), body);
    moves->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* stack = new QVBoxLayout(moves);
    stack->setContentsMargins(moves->bleed());
    stack->setSpacing(6);
    // The order matters: updateValue() finds the today row at index 0 of this stack and the paid
    // row at index 1. Each row starts with only its word, hidden, and the badge is inserted in
    // front of it later.
    for (auto [word, label] : {std::pair{QStringLiteral("today"), &m_today},
                               std::pair{QStringLiteral("vs paid"), &m_paid}}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* text = note(Theme::secondary(), moves);
        text->setWordWrap(false);
        text->setText(word);
        text->hide();
        row->addWidget(text, 0, Qt::AlignVCenter);
        stack->addLayout(row);
        *label = text;
    }
    moves->hide();
    // The chip's index is cast straight to ChartRange, and updatePickers() casts back to find the
    // button, so these titles must stay in the order of that enum's values.
    const QStringList ranges{QStringLiteral("1M"), QStringLiteral("3M"), QStringLiteral("6M"),
                             QStringLiteral("1Y"), QStringLiteral("All")};
    m_ranges = segmented(
        QStringLiteral("Range"), ranges, [this](int index) { m_model.setRange(ChartRange(index)); },
        body);
    // Index 1 stands for "current" and index 0 for "actual"; updatePickers() holds the reverse
    // mapping and has to match.
    m_modes = segmented(
        QStringLiteral("Graph"),
        {QStringLiteral("Actual holdings"), QStringLiteral("Current holdings")},
        [this](int index) { m_model.setMode(index == 1 ? "current" : "actual"); }, body);
    m_valueRow->setParts(m_tag, moves, boxOf(m_ranges), boxOf(m_modes));
    addByContent(m_column, m_valueRow);

    m_chart = new PriceChart(panel);
    m_chart->setFixedHeight(chartHeight);
    m_chart->hide();
    m_column->addWidget(m_chart);
    connect(m_chart, &PriceChart::selectionChanged, this, &CollectionHero::selectionChanged);
    m_startsToday = symbolNote(u"chart.line.uptrend.xyaxis", Theme::secondary(), panel);
    // This text never changes; updateChart() only shows or hides its row.
    m_startsToday->setText(QStringLiteral(
        "Your value graph starts today. Tesmira records every price change from now on."));
    m_column->addWidget(m_startsToday->parentWidget());

    m_notes = note(Theme::secondary(), panel);
    m_column->addWidget(m_notes);
    m_currencyNote = symbolNote(u"arrow.left.arrow.right", Theme::accent(), panel);
    m_column->addWidget(m_currencyNote->parentWidget());
    m_marketNote = symbolNote(u"exclamationmark.triangle", Theme::warn(), panel);
    m_column->addWidget(m_marketNote->parentWidget());
    m_failureNote = symbolNote(u"wifi.exclamationmark", Theme::warn(), panel);
    m_column->addWidget(m_failureNote->parentWidget());

    // Each change touches only what shows it.
    connect(&m_model, &AppModel::valuationChanged, this, [this] {
        updateValue();
        updateChart();
        updateNotes();
        updateFailure();
    });
    connect(&m_model, &AppModel::isValuingChanged, this, &CollectionHero::updateBusy);
    connect(&m_model, &AppModel::valuationFailureChanged, this, &CollectionHero::updateFailure);
    connect(&m_model, &AppModel::rangeChanged, this, &CollectionHero::updatePickers);
    connect(&m_model, &AppModel::modeChanged, this, [this] {
        updatePickers();
        updateValue();
        updateNotes();
    });
    // The tag's label names the market, and the notes name the market and the requested currency,
    // so both are redrawn without waiting for a new valuation.
    for (auto signal : {&AppModel::marketChanged, &AppModel::currencyChanged})
        connect(&m_model, signal, this, [this] {
            updateValue();
            updateNotes();
        });
    for (auto signal : {&AppModel::binderFilterChanged, &AppModel::portfoliosChanged})
        connect(&m_model, signal, this, &CollectionHero::updateHeader);

    // The signals report only later changes, so the state the model already has is drawn here
    // once.
    updateBusy();
    updateValue();
    updatePickers();
    updateChart();
    updateNotes();
    updateFailure();
}

CollectionHero::~CollectionHero() = default;

void CollectionHero::setShort(bool isShort) {
    if (m_short == isShort) return;
    m_short = isShort;
    m_chart->setFixedHeight(m_short ? shortChartHeight : chartHeight);
}

void CollectionHero::setSelection(std::optional<Date> selection) {
    m_chart->setSelection(selection);
}

// The chart holds the selected date; the hero keeps no second copy that could drift from it.
std::optional<Date> CollectionHero::selection() const {
    return m_chart->selection();
}

// This string is also what updateValue() compares to decide whether the tag must be rebuilt. Only
// "current" gets the estimate suffix.
QString CollectionHero::tagLabel(const std::string& mode, const std::string& market) {
    QString label = QStringLiteral("value · ") + qs(market);
    if (mode == "current") label += QStringLiteral(" · estimate");
    return label;
}

// Falls back to the general heading when the model has no name for the present filter.
QString CollectionHero::title(const AppModel& model) {
    if (const auto name = model.binderName(model.binderFilter()))
        return QString::fromStdString(*name);
    return QStringLiteral("Collection value");
}

// The first sentence depends on the mode alone, so there is a text even with a null valuation; the
// others need a figure above zero. In "actual" mode with a cost basis and 3 unpriced items it
// reads "Each card counts from the day you got it. Dashed line: what you paid. 3 without a price."
QString CollectionHero::notes(const std::string& mode, const Valuation* valuation) {
    QStringList parts;
    parts << (mode == "actual"
                  ? QStringLiteral("Each card counts from the day you got it.")
                  : QStringLiteral(
                        "Estimate: what today's holdings would have been worth at past prices."));
    if (valuation && valuation->costBasis.minor > 0)
        parts << QStringLiteral("Dashed line: what you paid.");
    if (valuation && valuation->unpricedItems > 0)
        parts << QString::number(valuation->unpricedItems) + QStringLiteral(" without a price.");
    if (valuation && valuation->backfilledItems && *valuation->backfilledItems > 0)
        parts << QString::number(*valuation->backfilledItems) +
                     QStringLiteral(" without history shown at the first known price.");
    return parts.join(QLatin1Char(' '));
}

QString CollectionHero::titleText() const {
    return m_header->titleLabel()->text();
}

bool CollectionHero::showsBusy() const {
    return m_busy != nullptr;
}

// A valuation counts only once the local data has been loaded as well.
bool CollectionHero::showsValue() const {
    return m_model.isLocalLoaded() && m_model.valuation() != nullptr;
}

bool CollectionHero::showsToday() const {
    return m_today->isVisibleTo(this);
}

bool CollectionHero::showsPaid() const {
    return m_paid->isVisibleTo(this);
}

bool CollectionHero::showsChart() const {
    return m_chart->isVisibleTo(this);
}

bool CollectionHero::showsStartsToday() const {
    return m_startsToday->parentWidget()->isVisibleTo(this);
}

// True for both the narrow and the stacked form, that is, whenever the pickers are below the
// value.
bool CollectionHero::isNarrow() const {
    return m_valueRow->form() != ValueRow::Form::wide;
}

QString CollectionHero::notesText() const {
    return m_notes->text();
}

QString CollectionHero::currencyNote() const {
    return shownText(m_currencyNote, this);
}

QString CollectionHero::marketNote() const {
    return shownText(m_marketNote, this);
}

QString CollectionHero::failureNote() const {
    return shownText(m_failureNote, this);
}

// Gathers the hero's words in a fixed order, one per line, taking the tag and badges from their
// accessible names. Rows that are hidden are left out, so leftover text in a hidden note does not
// appear.
QString CollectionHero::text() const {
    QStringList texts{titleText(), m_tag->art().accessibleName()};
    for (const auto& [badge, word] : {std::pair{m_todayBadge, m_today}, {m_paidBadge, m_paid}})
        if (badge && word->isVisibleTo(this))
            texts << badge->art().accessibleName() + QLatin1Char(' ') + word->text();
    for (const QLabel* label : {m_startsToday, m_currencyNote, m_marketNote, m_failureNote})
        if (!shownText(label, this).isEmpty()) texts << label->text();
    texts << m_notes->text();
    if (m_cooldown) texts << m_cooldown->line();
    return texts.join(QLatin1Char('\n'));
}

void CollectionHero::updateHeader() {
    const QString name = title(m_model);
    if (m_header->titleLabel()->text() != name) m_header->titleLabel()->setText(name);
}

void CollectionHero::updateBusy() {
    // m_busy doubles as the flag for a bar being shown, so a repeated signal with the same state
    // changes nothing.
    if (m_model.isValuing() == (m_busy != nullptr)) return;
    if (m_model.isValuing()) {
        m_busy = new QProgressBar;
        // An empty range turns QProgressBar into a moving bar without a percentage, as the
        // valuation reports no progress here.
        m_busy->setRange(0, 0);
        m_busy->setFixedSize(60, 6);
        m_busy->setTextVisible(false);
        m_busy->setAccessibleName(QStringLiteral("Valuing"));
        m_header->setTrailing(m_busy);
    } else {
        m_busy = nullptr;
        m_header->setTrailing(nullptr);
    }
}

void CollectionHero::updateValue() {
    const std::shared_ptr<const Valuation>& v = m_model.valuation();
    // The valuation's own currency wins over the chosen one, since its amounts are in that
    // currency and the two can differ after a fallback or while a new valuation is pending.
    const std::string currency = v ? v->currency : m_model.currency();
    const std::int64_t current = v ? v->current.minor : 0;
    const std::int64_t paid = v ? v->costBasis.minor : 0;
    const QString label = tagLabel(m_model.mode(), std::string(rawValue(m_model.market())));
    const Money money{current, currency};
    if (label != m_tagLabel) {
        // The label is the tag's own: a new label makes a new tag.
        m_tagLabel = label;
        auto* tag = new PriceTag(money, PriceTag::Size::hero, label, QStringLiteral("no price"),
                                 true, m_valueRow->body());
        // replaceTag() deletes the old tag, so m_tag must be pointed at the new one before it is
        // used again.
        m_valueRow->replaceTag(m_tag, tag);
        m_tag = tag;
    } else if (m_tag->money() != money) {
        m_tag->setMoney(money);
    }

    const QString code = QString::fromStdString(currency);
    auto showRow = [&](ChangeBadge*& badge, QLabel* word, std::optional<std::int64_t> change) {
        // The word's parent is the box built in the constructor, whose stack holds the two rows.
        // The static_cast also adjusts the pointer from the layout-item base to the layout, which
        // a reinterpret_cast would not.
        auto* row = static_cast<QHBoxLayout*>(
            word->parentWidget()->layout()->itemAt(word == m_today ? 0 : 1));
        // The badge is rebuilt on each update, as its change, current value and currency are given
        // at construction. Clearing the pointer also records that the row has none, which the
        // visibility test further down reads.
        if (badge) {
            row->removeWidget(badge);
            delete badge;
            badge = nullptr;
        }
        if (change) {
            badge = new ChangeBadge(*change, current, code, true, word->parentWidget());
            row->insertItem(0, new BleedItem(badge));
            row->setAlignment(badge, Qt::AlignVCenter);
            badge->show();
        }
        word->setVisible(change.has_value());
    };
    showRow(m_todayBadge, m_today, v ? v->change1d : std::nullopt);
    // Without a cost basis there is nothing to compare with, so the row is hidden. With 12500 now
    // and 10000 paid, in minor units, the badge gets a change of 2500.
    showRow(m_paidBadge, m_paid,
            paid > 0 ? std::optional<std::int64_t>(current - paid) : std::nullopt);
    // Comes before refit(), which leaves a hidden box and its gap out of the width it measures.
    m_today->parentWidget()->setVisible(m_todayBadge || m_paidBadge);
    m_valueRow->refit();
}

void CollectionHero::updatePickers() {
    // A range that has no chip leaves the pickers as they are.
    if (QAbstractButton* range = m_ranges->button(int(m_model.range()))) range->setChecked(true);
    m_modes->button(m_model.mode() == "current" ? 1 : 0)->setChecked(true);
}

// A line needs two points. With fewer, the chart gives way to the note that the graph starts
// today, but only if there is a valuation; with none, both stay hidden. Points already on show in
// the same currency are not set again, while the cost line is set separately because the cost
// basis can change on its own.
void CollectionHero::updateChart() {
    const std::shared_ptr<const Valuation>& v = m_model.valuation();
    std::vector<ChartPoint> points = v ? chartPoints(v->points) : std::vector<ChartPoint>{};
    const bool chart = points.size() >= 2;
    if (chart) {
        const QString currency = QString::fromStdString(v->currency);
        if (m_chart->points() != points || m_chart->currency() != currency)
            m_chart->setPoints(std::move(points), currency);
        m_chart->setShowCost(v->costBasis.minor > 0);
    }
    m_chart->setVisible(chart);
    m_startsToday->parentWidget()->setVisible(!chart && v);
}

void CollectionHero::updateNotes() {
    const std::shared_ptr<const Valuation>& v = m_model.valuation();
    setText(m_notes, notes(m_model.mode(), v.get()));
    std::optional<QString> currency;
    // The fallback flag is optional and counts as false when absent. If the valuation does not say
    // which currency was requested, the model's present one is named.
    if (v && v->currencyFallback.value_or(false))
        currency = QStringLiteral("Shown in ") + QString::fromStdString(v->currency) +
                   QStringLiteral(": ") +
                   QString::fromStdString(v->requestedCurrency.value_or(m_model.currency())) +
                   QStringLiteral(" isn't available");
    setNote(m_currencyNote, currency);
    std::optional<QString> market;
    // One item valued from another market is enough for the note, which gives no count.
    if (v && std::any_of(v->items.begin(), v->items.end(),
                         [](const ItemValue& item) { return item.marketFallback; }))
        market = QStringLiteral("Some cards have no ") + qs(rawValue(m_model.market())) +
                 QStringLiteral(
                     " price yet, so they are valued from another market at that "
                     "day's exchange rate.");
    setNote(m_marketNote, market);
}

// Sends a failure to one of two places: a cooldown to the strip with its retry action, another
// failure to the warning note. Passing an empty message hides the note, so the two are not shown
// together.
void CollectionHero::updateFailure() {
    const std::optional<LoadFailure>& failure = m_model.valuationFailure();
    std::optional<QString> message;
    if (failure && !failure->isCooldown()) message = QString::fromStdString(failure->message());
    setNote(m_failureNote, message);

    const bool cooldown = failure && failure->isCooldown();
    const QString what =
        m_model.valuation() ? QStringLiteral("Prices refresh") : QStringLiteral("Prices load");
    // Keeps the existing strip when neither the failure nor the wording has changed. The wording
    // matters because a first valuation turns "Prices load" into "Prices refresh".
    if (cooldown && m_cooldown && m_cooldownFailure == failure && m_cooldownWhat == what) return;
    if (m_cooldown) {
        // Its own button may be the caller.
        m_column->removeWidget(m_cooldown);
        m_cooldown->hide();
        m_cooldown->deleteLater();
        m_cooldown = nullptr;
        m_cooldownFailure.reset();
    }
    if (!cooldown) return;
    AppModel* model = &m_model;
    // The retry action captures the model, not the hero, so it uses no member of this widget. The
    // parent is the panel: the failure label's parent is its row, and the row's parent is the
    // panel.
    m_cooldown = new CooldownStrip(
        m_model.clock(), *failure, what, [model] { model->refreshValuation(); },
        m_failureNote->parentWidget()->parentWidget());
    m_column->addWidget(m_cooldown);
    // Remembered together with the wording so the next call can tell whether this strip still
    // fits.
    m_cooldownFailure = failure;
    m_cooldownWhat = what;
}

}  // namespace marrowby
