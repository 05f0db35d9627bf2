/*
 * Builds the widgets of the card page from the page's state and the model, and sends clicks back
 * to the page's setters and actions. Sections::fill is the entry: it empties the body, asks the
 * page which content to show, and puts up a spinner, sign-in, error or cooldown view or lays out
 * the card's groups. The groups are built anew on each such fill, whereas the history panel and
 * the card image are kept and moved into the new layout. The panel therefore has its own update
 * path, showState for the data and showSelection for the picked day.
 */
#include "MarrowbyFeatures/CardDetailView/CardSections.h"

#include "MarrowbyCore/API/MarrowbyAPI.h"
#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyCore/Models/MoneyFormat.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyFeatures/Browse/FlowLayout.h"
#include "MarrowbyFeatures/CardDetailView/CardDetailView.h"
#include "MarrowbyFeatures/CardDetailView/CardRules.h"
#include "MarrowbyFeatures/Editing/EditingSheets.h"
#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/RootView/CardWindow.h"
#include "MarrowbyFeatures/RootView/ShellKeys.h"
#include "MarrowbyFeatures/RootView/WindowManager.h"
#include "MarrowbyUI/Cards/CardImage.h"
#include "MarrowbyUI/Cards/CardTile.h"
#include "MarrowbyUI/Cards/ShowcaseSlot.h"
#include "MarrowbyUI/Components/Chip.h"
#include "MarrowbyUI/Components/ChipRow.h"
#include "MarrowbyUI/Components/EmptyState.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Components/TagButtonStyle.h"
#include "MarrowbyUI/Prices/ChangeBadge.h"
#include "MarrowbyUI/Prices/PriceChart.h"
#include "MarrowbyUI/Prices/PriceTag.h"
#include "MarrowbyUI/Prices/SourceLine.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Support/LocaleText.h"
#include "MarrowbyUI/Support/TextLabel.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/TextStyles.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace marrowby {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* symbolLabel(const QString& name, int size, const QColor& colour) {
    auto* label = new QLabel;
    label->setPixmap(Symbols::pixmap(name, size, colour, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    label->setAccessibleName(QString());
    return label;
}

// With an owner the layout installs itself on it, which Qt refuses when the widget already has a
// layout; fill therefore deletes the old one first. With a null owner it is a free layout that the
// caller must add to another, as the narrow arrangement does.
QVBoxLayout* column(QWidget* owner, int spacing, QMargins margins = {}) {
    auto* layout = new QVBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

// The layout has no owner yet: until it is passed to setLayout or added to a layout that has one,
// widgets put into it are not given a parent.
QHBoxLayout* row(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// A widget holding one child, padded.
QWidget* padded(QWidget* child, QMargins margins) {
    auto* box = new QWidget;
    addByContent(column(box, 0, margins), child);
    return box;
}

QString tip(const char* title, ShellKey key) {
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(title), shellKeyText(key));
}

// Opens a card when a tile is clicked: released where it was pressed, on the tile.
class TileOpener final : public QObject {
public:
    // The parent is the watched tile, which thus owns the filter and takes it along when it is
    // deleted.
    TileOpener(QObject* parent, std::function<void()> open)
        : QObject(parent), m_open(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease)
            return QObject::eventFilter(watched, event);
        // Qt sends the release to the widget that took the press, even when the pointer has left
        // it, so the position is checked against the tile's own rectangle: dragging off before
        // letting go cancels the click.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint())) {
            m_open();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_open;
};

}  // namespace

// ---- History panel ----

CardHistoryPanel::CardHistoryPanel(CardDetailView& page, QWidget* parent) : QWidget(parent) {
    // Builds the fixed parts once, with the changing texts empty; showState fills them, so it has
    // to run before the panel is worth showing. The chips and the chart call back into page by
    // reference, so the page must outlive the panel.
    auto* outer = column(this, 0);
    auto* card = HUDPanel::surfaceCard(16);
    addByContent(outer, card);
    auto* layout = column(card, 10);

    auto* heading = row(8);
    addByContent(heading, new SignHeader(QStringLiteral("Price history"), QStringLiteral("履歴"),
                                         Theme::accent()));
    m_badge = new QWidget;
    {
        auto* badgeRow = row(6);
        m_badge->setLayout(badgeRow);
        badgeRow->setContentsMargins(8, 3, 8, 3);
        auto* spinner = new QProgressBar;
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(12, 12);
        badgeRow->addWidget(spinner);
        badgeRow->addWidget(textLabel(QStringLiteral("Fetching full history"),
                                      TextStyles::font(TextStyle::caption2, FontWeight::medium),
                                      Theme::secondary()));
        m_badge->setAutoFillBackground(true);
        QPalette palette = m_badge->palette();
        palette.setColor(QPalette::Window, Theme::raised());
        m_badge->setPalette(palette);
        m_badge->setAccessibleName(QStringLiteral("Fetching full price history"));
    }
    heading->addWidget(m_badge, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    m_readout = textLabel(QString(), TextStyles::figures(TextStyle::caption, FontWeight::medium),
                          Theme::text());
    heading->addWidget(m_readout, 0, Qt::AlignVCenter);
    layout->addLayout(heading);

    m_note = textLabel(QString(), TextStyles::font(TextStyle::caption), Theme::secondary());
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    m_area = new QStackedWidget;
    // The height is fixed for chart and message alike, so the picker below doesn't jump when a
    // load swaps one for the other. The chart goes in first and the message second; showState
    // relies on that when it selects index 1.
    m_area->setFixedHeight(210);
    m_chart = new PriceChart;
    m_area->addWidget(m_chart);
    auto* empty = new QWidget;
    auto* emptyLayout = column(empty, 6);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(
        symbolLabel(QStringLiteral("chart.xyaxis.line"),
                    static_cast<int>(TextStyles::size(TextStyle::title2)), Theme::tertiary()),
        0, Qt::AlignHCenter);
    m_message = textLabel(QString(), TextStyles::font(TextStyle::footnote), Theme::tertiary());
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    emptyLayout->addWidget(m_message);
    emptyLayout->addStretch(1);
    m_area->addWidget(empty);
    layout->addWidget(m_area);

    auto* picker = new QWidget;
    picker->setAccessibleName(QStringLiteral("Range"));
    auto* pickerRow = row(6);
    picker->setLayout(pickerRow);
    for (const auto& [range, raw] : EnumTraits<ChartRange>::cases) {
        (void)raw;
        // The text is passed with its length, so it need not end in a zero byte. The range is
        // copied into the handler, which runs long after this loop. The chips are stored in the
        // order of the enum's cases, because showState pairs the two lists by index.
        auto* chip = new Chip(
            QString::fromUtf8(label(range).data(), static_cast<qsizetype>(label(range).size())),
            range == page.range(), [&page, value = range] { page.setRange(value); });
        m_ranges.push_back(chip);
        addByContent(pickerRow, chip);
    }
    pickerRow->addStretch(1);
    layout->addWidget(picker);

    m_lowHigh = textLabel(QString(), TextStyles::figures(TextStyle::caption), Theme::secondary());
    layout->addWidget(m_lowHigh);

    // The readout isn't written from here: the picked day goes to the page, which owns the
    // selection, and reaches the label and the chart through showSelection.
    connect(m_chart, &PriceChart::selectionChanged, this,
            [&page](std::optional<Date> selection) { page.setSelection(selection); });
}

bool CardHistoryPanel::chartShown() const {
    return m_area->currentWidget() == m_chart;
}

QString CardHistoryPanel::emptyMessage() const {
    return chartShown() ? QString() : m_message->text();
}

QString CardHistoryPanel::readout() const {
    return m_readout->isVisible() || !m_readout->text().isEmpty() ? m_readout->text() : QString();
}

QString CardHistoryPanel::marketNote() const {
    // isHidden tells whether the label itself was hidden, where isVisible would also be false
    // while the window around it isn't on screen, so the answer holds for a page that was never
    // shown.
    return m_note->isHidden() ? QString() : m_note->text();
}

QString CardHistoryPanel::lowHigh() const {
    return m_lowHigh->isHidden() ? QString() : m_lowHigh->text();
}

bool CardHistoryPanel::badgeShown() const {
    return !m_badge->isHidden();
}

QString CardHistoryPanel::readoutText(const std::vector<ChartPoint>& points,
                                      std::optional<Date> selection, const std::string& currency,
                                      const std::string& locale) {
    const auto index = PriceChart::selectedIndex(points, selection);
    // There is no text without a picked day, nor when selectedIndex finds no point for it; the
    // index is dereferenced only after both tests.
    if (!selection || !index) return {};
    const ChartPoint& point = points[*index];
    // The formatter takes a whole number of the currency's minor units, so the chart value is cast
    // to an integer: 1250 in US dollars reads as $12.50.
    return abbreviatedDay(point.date, locale) + QStringLiteral("  ") +
           qs(MoneyFormat::format(static_cast<std::int64_t>(point.value), currency, false, locale));
}

void CardHistoryPanel::showState(const CardDetailView& page, const AppModel& model) {
    const std::optional<PriceHistory>& history = page.history();
    std::vector<ChartPoint> points;
    std::string currency;
    if (history) {
        points = chartPoints(history->points);
        currency = history->currency;
    }
    const bool pending = page.historyPending();
    m_badge->setVisible(pending);
    const auto note = cardpage::marketNote(history ? &*history : nullptr, model.market());
    m_note->setText(note ? qs(*note) : QString());
    m_note->setVisible(note.has_value());
    if (history && points.size() >= 2) {
        // An unchanged series isn't handed over again, so a redraw for another reason, such as a
        // changed badge or note, spares the chart the work. The currency is compared too, because
        // equal numbers in another currency are other prices.
        if (points != m_chart->points() || qs(currency) != m_chart->currency()) {
            m_chart->setPoints(points, qs(currency));
        }
        m_area->setCurrentWidget(m_chart);
    } else {
        m_message->setText(qs(cardpage::emptyHistoryMessage(pending, points.size())));
        m_area->setCurrentIndex(1);
    }
    // These are moved only now, after the last use of the local list, but before showSelection at
    // the end, which reads the picked day's value from them.
    m_points = std::move(points);
    m_currency = std::move(currency);
    for (std::size_t i = 0; i < m_ranges.size(); ++i) {
        m_ranges[i]->setSelected(EnumTraits<ChartRange>::cases[i].first == page.range());
    }
    const auto lowHigh =
        cardpage::lowHighLine(history ? &*history : nullptr, page.range(), model.locale().name);
    m_lowHigh->setText(lowHigh ? qs(*lowHigh) : QString());
    m_lowHigh->setVisible(lowHigh.has_value());
    showSelection(page, model);
}

// Updates the picked day alone, from the points that showState stored, so they need not be
// converted again and the rest of the panel stays as it is. The text is cleared as well as hidden,
// so no stale price remains after the selection or the history goes.
void CardHistoryPanel::showSelection(const CardDetailView& page, const AppModel& model) {
    m_chart->setSelection(page.selection());
    const QString text =
        page.history() ? readoutText(m_points, page.selection(), m_currency, model.locale().name)
                       : QString();
    m_readout->setText(text);
    m_readout->setVisible(!text.isEmpty());
}

namespace cardpage {

namespace {

QWidget* headerGroup(const CardDetailView& page, const AppModel& model) {
    const CardDetail& card = *page.card();
    auto* group = new QWidget;
    auto* layout = column(group, 8);
    auto* title = new NeonLabel(qs(card.displayName()), Theme::display(30, FontWeight::bold),
                                Theme::text(), Theme::accent(), 12);
    title->setHeading(true);
    addByContent(layout, title);
    auto* set =
        textLabel(qs(setLine(card)), Theme::mono(12, FontWeight::regular), Theme::secondary());
    set->setWordWrap(true);
    layout->addWidget(set);
    // An unknown count is treated as 0, so the line stays away until the model has a number of at
    // least 1.
    const std::int64_t owned = model.owned(card.id).value_or(0);
    if (owned >= 1) {
        auto* line = new QWidget;
        auto* ownedRow = row(4);
        line->setLayout(ownedRow);
        ownedRow->addWidget(
            symbolLabel(QStringLiteral("checkmark.seal.fill"), 12, Theme::accent()));
        addByContent(ownedRow, new NeonLabel(QStringLiteral("You own %1").arg(owned),
                                             Theme::mono(12, FontWeight::semibold), Theme::accent(),
                                             Theme::accent(), 5));
        ownedRow->addStretch(1);
        layout->addWidget(line);
    }
    return group;
}

QWidget* subline(const PriceQuote& quote, const Printing* printing, Market market,
                 const std::string& locale) {
    auto* box = new QWidget;
    auto* layout = column(box, 5);
    auto* change = row(6);
    addByContent(change,
                 new ChangeBadge(quote.change7d, quote.price.minor, qs(quote.price.currency), true),
                 Qt::AlignVCenter);
    change->addWidget(textLabel(QStringLiteral("7 days"), Theme::mono(12, FontWeight::regular),
                                Theme::secondary()),
                      0, Qt::AlignVCenter);
    change->addStretch(1);
    layout->addLayout(change);
    if (const auto range = rangeLine(printing, market, quote, locale)) {
        layout->addWidget(
            textLabel(qs(*range), Theme::mono(12, FontWeight::regular), Theme::secondary()));
    }
    return box;
}

// The headline in the first form that fits `offered`: one row, else stacked.
QWidget* headline(const CardDetailView& page, const AppModel& model, int offered) {
    const Market market = model.market();
    const auto quote = page.currentQuote();
    const Printing* printing = page.selectedPrinting();
    // The tag and the plate are made by functions, because a widget can sit in one layout only:
    // the attempt in one row and the stacked form each need their own.
    const auto makeTag = [&] {
        return new PriceTag(quote ? std::optional(quote->price) : std::nullopt,
                            PriceTag::Size::page, qs(quoteCaption(quote, market, page.condition())),
                            qs(emptyPriceText(market)), true);
    };
    const auto plate = [] { return new KanaPlate(QStringLiteral("価格"), Theme::tag()); };

    auto* oneRow = new QWidget;
    {
        auto* layout = row(16);
        oneRow->setLayout(layout);
        addByContent(layout, plate(), Qt::AlignVCenter);
        addByContent(layout, makeTag(), Qt::AlignVCenter);
        if (quote) layout->addWidget(subline(*quote, printing, market, model.locale().name));
        layout->addStretch(1);
    }
    // The size hint can be read before the row is shown. If 462 is offered, a row that wants 500
    // is dropped and the stacked form is built. The row has no parent yet, so it can be deleted at
    // once, along with its children.
    if (oneRow->sizeHint().width() <= offered) return oneRow;
    delete oneRow;

    auto* stacked = new QWidget;
    auto* layout = column(stacked, 10);
    auto* top = row(12);
    addByContent(top, plate(), Qt::AlignVCenter);
    addByContent(top, makeTag(), Qt::AlignVCenter);
    top->addStretch(1);
    layout->addLayout(top);
    if (quote) layout->addWidget(subline(*quote, printing, market, model.locale().name));
    return stacked;
}

QWidget* quoteTable(const std::vector<PriceQuote>& quotes, const std::optional<PriceQuote>& current,
                    Market market, const std::string& locale) {
    auto* panel = new HUDPanel(Theme::accent(), Theme::surface());
    panel->setPadding(14);
    panel->setAccessibleName(qs(tableName(market)));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(22);
    grid->setVerticalSpacing(7);
    const auto headings = tableHeadings(market);
    for (int column = 0; column < 4; ++column) {
        addByContent(grid,
                     new NeonLabel(qs(headings[static_cast<std::size_t>(column)]),
                                   Theme::mono(12, FontWeight::semibold), Theme::accent(),
                                   Theme::accent(), 4),
                     0, column, column == 1 ? Qt::AlignRight : Qt::AlignLeft);
    }
    int line = 1;
    for (const PriceQuote& quote : quotes) {
        // The row is matched by its series and not by its values, since two quotes may show the
        // same price. Without a current quote no row is marked.
        const bool selected = current && current->seriesId == quote.seriesId;
        const QFont font = Theme::mono(12, selected ? FontWeight::semibold : FontWeight::regular);
        // Only the selected row glows; the others are plain text, which is far cheaper to make.
        if (selected) {
            addByContent(grid,
                         new NeonLabel(qs(quoteLabel(quote)), font, Theme::tag(), Theme::tag(), 5),
                         line, 0);
        } else {
            grid->addWidget(textLabel(qs(quoteLabel(quote)), font, Theme::secondary()), line, 0);
        }
        grid->addWidget(textLabel(qs(MoneyFormat::format(quote.price, false, locale)), font,
                                  selected ? Theme::tag() : Theme::text()),
                        line, 1, Qt::AlignRight);
        addByContent(
            grid,
            new ChangeBadge(quote.change7d, quote.price.minor, qs(quote.price.currency), false),
            line, 2, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(
            textLabel(SourceLine::sourceName(qs(quote.source)), font, Theme::tertiary()), line, 3);
        ++line;
    }
    // Column 4 holds nothing; giving it the stretch lets it take the spare width, so the four real
    // columns keep to their contents.
    grid->setColumnStretch(4, 1);
    return panel;
}

// Reads the model's watch and alert state while building, so a change in them shows after the next
// fill. The page is the context object of the connections, which ends them when it is destroyed.
QWidget* actionButtons(CardDetailView& page, const AppModel& model) {
    auto* box = new QWidget;
    auto* layout = new FlowLayout(box, 10, 10);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* add = new TagButtonStyle(QStringLiteral("Add to collection"));
    add->setSymbol(QStringLiteral("plus"));
    add->setToolTip(tip("Add to Collection", ShellKey::add));
    QObject::connect(add, &QPushButton::clicked, &page, [&page] { page.openAdd(); });
    layout->addWidget(add);
    // Watching and alerts belong to a printing, so a card without printings gets neither button,
    // while the add button stays and the buy button depends on the link alone.
    if (const Printing* printing = page.selectedPrinting()) {
        const bool watched = model.isWatched(printing->id);
        auto* watch =
            new GlassButtonStyle(watched ? QStringLiteral("Watching") : QStringLiteral("Watch"));
        watch->setSymbol(watched ? QStringLiteral("heart.fill") : QStringLiteral("heart"));
        watch->setToolTip(tip("Watch Price", ShellKey::watch));
        QObject::connect(watch, &QPushButton::clicked, &page, [&page] { page.toggleWatch(); });
        layout->addWidget(watch);
        const std::size_t alerts = model.alerts(printing->id).size();
        auto* alert = new GlassButtonStyle(qs(alertTitle(alerts)));
        alert->setSymbol(alerts == 0 ? QStringLiteral("bell") : QStringLiteral("bell.fill"));
        alert->setToolTip(tip("Price Alert…", ShellKey::alert));
        QObject::connect(alert, &QPushButton::clicked, &page, [&page] { page.openAlert(); });
        layout->addWidget(alert);
    }
    if (page.buyURL()) {
        auto* buy = new GlassButtonStyle(QStringLiteral("Buy"));
        buy->setSymbol(QStringLiteral("arrow.up.right"));
        buy->setToolTip(tip("Buy…", ShellKey::buy));
        QObject::connect(buy, &QPushButton::clicked, &page, [&page] { page.buy(); });
        layout->addWidget(buy);
    }
    return box;
}

QWidget* pricesGroup(CardDetailView& page, AppModel& model, int offered) {
    const CardDetail& card = *page.card();
    const Market market = model.market();
    const std::string& locale = model.locale().name;
    auto* group = new QWidget;
    auto* layout = column(group, 16);

    // One printing leaves nothing to choose, so the chips begin at two. The handler copies the id,
    // as the printing it came from goes away when a load replaces the card.
    if (card.printings.size() >= 2) {
        const Printing* selected = page.selectedPrinting();
        auto* chips = ChipRow::of(
            card.printings,
            [&page, selected](const Printing& printing) -> QWidget* {
                return new Chip(qs(printing.label), selected && selected->id == printing.id,
                                [&page, id = printing.id] { page.setPrintingId(id); });
            },
            nullptr, 6, 0);
        chips->setAccessibleName(QStringLiteral("Printing"));
        addByContent(layout, chips);
    }

    layout->addWidget(headline(page, model, offered));

    const auto quote = page.currentQuote();
    // The source line is added even without a quote, with neither source nor time; estimated can
    // still be true then, when the page's condition isn't NM.
    layout->addWidget(new SourceLine(quote ? std::optional(qs(quote->source)) : std::nullopt,
                                     quote ? std::optional(quote->observedAt) : std::nullopt,
                                     estimated(quote, page.condition())));

    if (quote && quote->thinMarket) {
        auto* thin = new QWidget;
        auto* thinRow = row(6);
        thin->setLayout(thinRow);
        thinRow->addWidget(
            symbolLabel(QStringLiteral("exclamationmark.triangle"), 12, Theme::warn()));
        thinRow->addWidget(
            textLabel(QStringLiteral("Thin market: few recent sales, low confidence"),
                      Theme::mono(12, FontWeight::regular), Theme::warn()));
        thinRow->addStretch(1);
        layout->addWidget(thin);
    }

    const auto quotes = rawQuotes(page.selectedPrinting(), market);
    if (quotes.size() >= 2) {
        auto* table = quoteTable(quotes, quote, market, locale);
        // The table sits in a row with a stretch behind it, which keeps the panel at its content's
        // width instead of the column's.
        auto* holder = new QWidget;
        auto* holderRow = row(0);
        holder->setLayout(holderRow);
        addByContent(holderRow, table);
        holderRow->addStretch(1);
        layout->addWidget(holder);
    }

    auto* conditions = new QWidget;
    auto* conditionRow = row(6);
    conditions->setLayout(conditionRow);
    for (const auto& [value, raw] : EnumTraits<Condition>::cases) {
        auto* chip = new Chip(QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())),
                              value == page.condition(),
                              [&page, value = value] { page.setCondition(value); });
        chip->setAccessibleName(
            QString::fromUtf8(label(value).data(), static_cast<qsizetype>(label(value).size())));
        addByContent(conditionRow, chip, Qt::AlignVCenter);
    }
    conditionRow->addStretch(1);
    layout->addWidget(conditions);

    layout->addWidget(actionButtons(page, model));

    layout->addWidget(makeInYourCollectionPanel(
        model, card.id, [&page](const CollectionItem& holding) { page.openEdit(holding); }));
    return group;
}

QWidget* otherPrintings(CardDetailView& page, AppModel& model, const PageEnv& env) {
    const CardDetail& card = *page.card();
    auto* group = new QWidget;
    auto* layout = column(group, 10);
    layout->addWidget(padded(
        new SignHeader(QStringLiteral("Other printings"), QStringLiteral("一覧"), Theme::accent()),
        QMargins(24, 0, 24, 0)));
    // A click comes after this function has returned, when the page may be gone, so the handler
    // holds a guarded pointer and copies the id instead of referring to the card's list.
    QPointer<CardDetailView> self(&page);
    AppContext* context = env.context;
    auto* strip = ChipRow::of(
        card.otherPrintings,
        [&](const CardSummary& other) -> QWidget* {
            const auto url = model.api()->resolveURL(other.image);
            auto* tile = new CardTile(context->images(), other,
                                      url ? std::optional(QUrl(qs(*url))) : std::nullopt,
                                      static_cast<int>(model.owned(other.id).value_or(0)), false);
            const QMargins bleed = CardTile::tileBleed();
            // The bleed on either side comes on top of the tile's 130: with 10 left and 10 right
            // the widget is 150 wide. The height is then asked for that full width, so the two
            // belong together.
            const int width = 130 + bleed.left() + bleed.right();
            tile->setFixedSize(width, tile->heightForWidth(width));
            tile->setCursor(Qt::PointingHandCursor);
            tile->installEventFilter(new TileOpener(tile, [self, context, id = other.id] {
                if (!self) return;
                // A card window's stack shows one card: the other printing gets a window too.
                if (qobject_cast<CardWindow*>(self->window())) {
                    context->windows()->openCard(id);
                } else {
                    NavStack::pushFrom(self, CardRoute{id});
                }
            }));
            return tile;
        },
        nullptr, 12, 24);
    addByContent(layout, strip);
    return group;
}

QWidget* attribution(const CardDetail& card) {
    auto* group = new QWidget;
    auto* layout = column(group, 4, QMargins(24, 0, 24, 0));
    const QFont font = TextStyles::font(TextStyle::caption2);
    QStringList lines;
    for (const std::string& line : card.attribution) lines << qs(line);
    lines << QStringLiteral(
        "Tesmira is not affiliated with or endorsed by the game's publisher. Card images © their "
        "respective owners.");
    for (const QString& line : lines) {
        auto* label = textLabel(line, font, Theme::tertiary());
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    return group;
}

QWidget* cardImage(const CardDetailView& page, const AppModel& model, const PageEnv& env,
                   QPointer<QWidget>& image, std::optional<std::string>& imageFor) {
    const CardDetail& card = *page.card();
    const auto url = model.api()->resolveURL(card.image);
    // The key joins the address and the name, the two things that differ between image widgets;
    // the newline keeps them apart. An image that doesn't resolve gives an empty first half, so
    // two such cards with different names still differ.
    const std::string key = url.value_or("") + "\n" + card.name;
    // A match keeps the existing widget across redraws instead of building it again. The guarded
    // pointer also reads as null when the widget was destroyed elsewhere, and then a new one is
    // made even though the key is unchanged.
    if (!image || imageFor != key) {
        delete image.data();
        image = new ShowcaseSlot(
            false, 14, 18,
            new CardImage(env.context->images(), url ? std::optional(QUrl(qs(*url))) : std::nullopt,
                          qs(card.name), true));
        imageFor = key;
    }
    return image;
}

void sizeImage(QWidget* slot, int width) {
    // A border of 28 in sum is taken off before the aspect ratio, width over height, is applied,
    // and added back after. If the aspect were 0.5, a width of 128 would leave 100 inside, 200
    // high, and so 228 in sum. The slot's bleed then grows the fixed size beyond that.
    const int inner = width - 28;
    const int height = static_cast<int>(inner / Theme::cardAspect) + 28;
    slot->setFixedSize(QSize(width, height).grownBy(bleedOf(slot)));
}

}  // namespace

void Sections::fill(QWidget* body, CardHistoryPanel*& history, QPointer<QWidget>& image,
                    std::optional<std::string>& imageFor) const {
    // Keep what lives across redraws, clear the rest.
    QList<QWidget*> keep;
    if (history) keep << history;
    if (image) keep << image.data();
    for (QWidget* widget : std::as_const(keep)) {
        // Moving them straight under the body takes them out of any group that is about to be
        // deleted. They stay hidden for the contents that don't use them, and are shown again at
        // the end.
        widget->hide();
        widget->setParent(body);
    }
    // Deleting a layout leaves its widgets alone, but the body must be without one before column()
    // installs the next.
    delete body->layout();
    // Just the direct children are listed, because deleting one deletes its descendants, and a
    // deeper list would then hold dead pointers. The deletion is immediate, so a fill must not run
    // from within a signal of a widget it removes.
    for (QWidget* child : body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!keep.contains(child)) delete child;
    }

    auto* layout = column(body, 0);
    const auto content = page.content();
    if (content == CardDetailView::Content::progress) {
        auto* spinner = new QProgressBar;
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedWidth(160);
        layout->addSpacing(80);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        // This return and the ones below leave a kept history panel and image hidden under the
        // body, ready for the next time the card is shown.
        return;
    }
    if (content == CardDetailView::Content::signIn) {
        layout->setSpacing(14);
        layout->addSpacing(60);
        layout->addWidget(new EmptyState(QStringLiteral("Sign in to see this card"), QString(),
                                         QStringLiteral("lock.rectangle.stack")));
        auto* signIn = new TagButtonStyle(QStringLiteral("Sign in"));
        // The handler copies the model's address, so that it doesn't depend on this Sections
        // object, and looks the wall up on the click, since it may have gone after the button was
        // drawn.
        AppModel* m = &model;
        QPointer<CardDetailView> self(&page);
        QObject::connect(signIn, &QPushButton::clicked, body, [m, self] {
            if (self && self->wall()) m->setLoginWall(*self->wall());
        });
        addByContent(layout, signIn, Qt::AlignHCenter);
        layout->addStretch(1);
        return;
    }
    // Both this view and the cooldown dereference the page's failure, so content() may report them
    // only while one is set.
    if (content == CardDetailView::Content::message) {
        layout->addSpacing(60);
        layout->addWidget(new EmptyState(QStringLiteral("Couldn't load this card"),
                                         qs(page.failure()->message()),
                                         QStringLiteral("wifi.exclamationmark")));
        layout->addStretch(1);
        return;
    }
    if (content == CardDetailView::Content::cooldown) {
        layout->setContentsMargins(24, 50, 24, 0);
        QPointer<CardDetailView> self(&page);
        layout->addWidget(new CooldownView(
            model.clock(), page.failure()->until(), page.failure()->seconds(),
            QStringLiteral("Your collection and set lists are never limited."), [self] {
                if (self) self->retry();
            }));
        layout->addStretch(1);
        return;
    }

    // The panel is made once and stored through the caller's pointer. That pointer is a plain one,
    // so it has to be reset if the body is destroyed with the panel in it.
    if (!history) history = new CardHistoryPanel(page, body);
    history->showState(page, model);
    QWidget* slot = cardImage(page, model, env, image, imageFor);
    const CardDetail& card = *page.card();
    const int width = static_cast<int>(page.detailWidth());
    if (page.isWide()) {
        layout->setSpacing(24);
        layout->setContentsMargins(0, 18, 0, 18);
        auto* top = row(30);
        top->setContentsMargins(24, 0, 24, 0);
        sizeImage(slot, 360);
        addByContent(top, slot, Qt::AlignTop);
        auto* side = new QWidget;
        auto* sideLayout = column(side, 20);
        sideLayout->addWidget(headerGroup(page, model));
        // The headline is offered what is left beside the image: the side margins 24 + 24, the
        // image 360 and the gap 30 are taken off, so a page width of 1000 leaves 562.
        sideLayout->addWidget(pricesGroup(page, model, width - 48 - 360 - 30));
        sideLayout->addStretch(1);
        top->addWidget(side, 1);
        layout->addLayout(top);
        // The body's layout has no side margins, so that the strip of other printings can run to
        // the page's edges; the history gets its 24 here, and the attribution brings its own.
        auto* historyRow = row(0);
        historyRow->setContentsMargins(24, 0, 24, 0);
        historyRow->addWidget(history);
        layout->addLayout(historyRow);
        if (!card.otherPrintings.empty()) layout->addWidget(otherPrintings(page, model, env));
        layout->addWidget(attribution(card));
    } else {
        // Two nested layouts split the narrow page, because the upper part wants side margins of
        // 24 and the strip below wants none. They have no owner, and the body's layout adopts them
        // with their widgets when they are added.
        auto* first = column(nullptr, 20, QMargins(24, 24, 24, 24));
        auto* top = row(20);
        sizeImage(slot, 190);
        addByContent(top, slot, Qt::AlignTop);
        top->addWidget(headerGroup(page, model), 1, Qt::AlignTop);
        first->addLayout(top);
        first->addWidget(pricesGroup(page, model, width - 48));
        first->addWidget(history);
        layout->addLayout(first);
        auto* second = column(nullptr, 20, QMargins(0, 0, 0, 18));
        if (!card.otherPrintings.empty()) second->addWidget(otherPrintings(page, model, env));
        second->addWidget(attribution(card));
        layout->addLayout(second);
    }
    layout->addStretch(1);
    // An explicit hide outlasts a change of parent and the showing of that parent, so the two kept
    // widgets would stay invisible without these calls.
    history->show();
    slot->show();
}

}  // namespace cardpage
}  // namespace marrowby
