#include "MarrowbyFeatures/Collection/CollectionHero.h"

#include "MarrowbyCore/JSON/RawEnum.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Browse/CooldownView.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Prices/ChangeBadge.h"
#include "MarrowbyUI/Prices/ChartPoint.h"
#include "MarrowbyUI/Prices/PriceChart.h"
#include "MarrowbyUI/Prices/PriceTag.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace marrowby {

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QLabel* note(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::mono(12, FontWeight::regular));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Exclusive checkable buttons; `pick` gets the index clicked.
QWidget* segmented(const QString& name, const QStringList& titles, int current,
                   std::function<void(int)> pick, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setAccessibleName(name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QPushButton(titles[i], box);
        button->setCheckable(true);
        button->setChecked(i == current);
        button->setAccessibleName(name + QStringLiteral(" ") + titles[i]);
        button->setFont(Theme::mono(11, FontWeight::medium));
        group->addButton(button, i);
        row->addWidget(button);
    }
    QObject::connect(group, &QButtonGroup::idClicked, box, std::move(pick));
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

}  // namespace

CollectionHero::CollectionHero(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new HUDPanel(Theme::accent(), Theme::surface(), this);
    panel->setPadding(20);
    outer->addWidget(panel);
    m_panel = panel;
    m_column = new QVBoxLayout(panel);
    m_column->setContentsMargins(0, 0, 0, 0);
    for (auto signal :
         {&AppModel::valuationChanged, &AppModel::isValuingChanged,
          &AppModel::valuationFailureChanged, &AppModel::rangeChanged, &AppModel::modeChanged,
          &AppModel::marketChanged, &AppModel::currencyChanged, &AppModel::binderFilterChanged,
          &AppModel::portfoliosChanged})
        connect(&m_model, signal, this, &CollectionHero::render);
    render();
}

void CollectionHero::setShort(bool isShort) {
    if (m_short == isShort) return;
    m_short = isShort;
    render();
}

QString CollectionHero::tagLabel(const std::string& mode, const std::string& market) {
    QString label = QStringLiteral("value · ") + qs(market);
    if (mode == "current") label += QStringLiteral(" · estimate");
    return label;
}

QString CollectionHero::title(const AppModel& model) {
    if (const auto name = model.binderName(model.binderFilter()))
        return QString::fromStdString(*name);
    return QStringLiteral("Collection value");
}

QString CollectionHero::notes(const std::string& mode, const std::optional<Valuation>& valuation) {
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

QString CollectionHero::text() const {
    QStringList texts;
    if (!m_body) return {};
    for (const QLabel* label : m_body->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

void CollectionHero::render() {
    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(m_panel);
    m_column->addWidget(m_body);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    const std::optional<Valuation>& v = m_model.valuation();
    const std::string currency = v ? v->currency : m_model.currency();
    const std::int64_t current = v ? v->current.minor : 0;
    const std::int64_t paid = v ? v->costBasis.minor : 0;
    const std::string market(rawValue(m_model.market()));
    const QString qcurrency = QString::fromStdString(currency);

    auto* header =
        new SignHeader(title(m_model), QStringLiteral("価格"), Theme::accent(), nullptr, m_body);
    if (m_model.isValuing()) {
        auto* busy = new QProgressBar(header);
        busy->setRange(0, 0);
        busy->setFixedSize(60, 6);
        busy->setTextVisible(false);
        header->setTrailing(busy);
    }
    column->addWidget(header);

    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(24);
    auto* tag =
        new PriceTag(Money{current, currency}, PriceTag::Size::hero,
                     tagLabel(m_model.mode(), market), QStringLiteral("no price"), true, m_body);
    valueRow->addWidget(tag);
    auto* moves = new QVBoxLayout;
    moves->setSpacing(6);
    auto moveRow = [&](std::int64_t change, const QString& word) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new ChangeBadge(change, current, qcurrency, true, m_body));
        row->addWidget(note(word, Theme::secondary(), m_body));
        row->addStretch(1);
        moves->addLayout(row);
    };
    if (v && v->change1d) moveRow(*v->change1d, QStringLiteral("today"));
    if (paid > 0) moveRow(current - paid, QStringLiteral("vs paid"));
    valueRow->addLayout(moves);
    valueRow->addStretch(1);
    auto* pickers = new QVBoxLayout;
    pickers->setSpacing(8);
    const QStringList ranges{QStringLiteral("1M"), QStringLiteral("3M"), QStringLiteral("6M"),
                             QStringLiteral("1Y"), QStringLiteral("All")};
    pickers->addWidget(segmented(
                           QStringLiteral("Range"), ranges, int(m_model.range()),
                           [this](int index) { m_model.setRange(ChartRange(index)); }, m_body),
                       0, Qt::AlignRight);
    pickers->addWidget(
        segmented(
            QStringLiteral("Graph"),
            {QStringLiteral("Actual holdings"), QStringLiteral("Current holdings")},
            m_model.mode() == "current" ? 1 : 0,
            [this](int index) { m_model.setMode(index == 1 ? "current" : "actual"); }, m_body),
        0, Qt::AlignRight);
    valueRow->addLayout(pickers);
    column->addLayout(valueRow);

    const std::vector<ChartPoint> points = v ? chartPoints(v->points) : std::vector<ChartPoint>{};
    m_chart = points.size() >= 2;
    if (m_chart) {
        auto* chart = new PriceChart(points, qcurrency, paid > 0, m_body);
        chart->setFixedHeight(m_short ? shortChartHeight : chartHeight);
        column->addWidget(chart);
    } else if (v) {
        column->addWidget(note(QStringLiteral("Your value graph starts today. Tesmira records "
                                              "every price change from now on."),
                               Theme::secondary(), m_body));
    }
    column->addWidget(note(notes(m_model.mode(), v), Theme::secondary(), m_body));
    if (v && v->currencyFallback.value_or(false)) {
        const std::string requested = v->requestedCurrency.value_or(m_model.currency());
        column->addWidget(note(QStringLiteral("Shown in ") + qcurrency + QStringLiteral(": ") +
                                   QString::fromStdString(requested) +
                                   QStringLiteral(" isn't available"),
                               Theme::accent(), m_body));
    }
    if (v && std::any_of(v->items.begin(), v->items.end(),
                         [](const ItemValue& item) { return item.marketFallback; }))
        column->addWidget(note(QStringLiteral("Some cards have no ") + qs(market) +
                                   QStringLiteral(" price yet, so they are valued from another "
                                                  "market at that day's exchange rate."),
                               Theme::warn(), m_body));
    if (const std::optional<LoadFailure>& failure = m_model.valuationFailure()) {
        if (failure->isCooldown()) {
            AppModel* model = &m_model;
            column->addWidget(new CooldownStrip(
                m_model.clock(), *failure,
                v ? QStringLiteral("Prices refresh") : QStringLiteral("Prices load"),
                [model] { model->refreshValuation(); }, m_body));
        } else {
            column->addWidget(
                note(QString::fromStdString(failure->message()), Theme::warn(), m_body));
        }
    }
}

}  // namespace marrowby
