#include "Gallery.h"

#include "BrowseGallery.h"
#include "CardsGallery.h"
#include "HomeGallery.h"
#include "MarrowbyUI/Components/BrandMark.h"
#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Components/GlitchText.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/NeonLabel.h"
#include "MarrowbyUI/Components/NightBackground.h"
#include "MarrowbyUI/Components/Scanlines.h"
#include "MarrowbyUI/Components/SignHeader.h"
#include "MarrowbyUI/Components/TagButtonStyle.h"
#include "MarrowbyUI/Effects/PressStyle.h"
#include "MarrowbyUI/Games/GameChip.h"
#include "MarrowbyUI/Games/GameSign.h"
#include "MarrowbyUI/Games/GameTag.h"
#include "MarrowbyUI/Shapes/CutCornerShape.h"
#include "MarrowbyUI/Shapes/HUDBrackets.h"
#include "MarrowbyUI/Support/Bleed.h"
#include "MarrowbyUI/Theme/Appearance.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"
#include "SetsGallery.h"

#include <QAbstractAnimation>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QRawFont>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace gallery {

using namespace marrowby;

namespace {

// ---- Building blocks -------------------------------------------------------------------------

QLabel* caption(const QString& text, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::mono(12, FontWeight::regular));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::tertiary());
    label->setPalette(palette);
    return label;
}

// The night background with padding around a layout of content.
NightBackground* stageWith(QLayout* layout, int padding = 24) {
    auto* stage = new NightBackground;
    layout->setContentsMargins(padding, padding, padding, padding);
    stage->setLayout(layout);
    stage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return stage;
}

NightBackground* stage(QWidget* content, int padding = 24) {
    auto* layout = new QVBoxLayout;
    layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
    return stageWith(layout, padding);
}

// A row of widgets, each captioned below.
NightBackground* captionedRow(const std::vector<std::pair<QWidget*, QString>>& items,
                              int spacing = 24) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(spacing);
    grid->setVerticalSpacing(4);
    int column = 0;
    for (const auto& [widget, text] : items) {
        addByContent(grid, widget, 0, column, Qt::AlignLeft | Qt::AlignBottom);
        grid->addWidget(caption(text), 1, column, Qt::AlignLeft | Qt::AlignTop);
        ++column;
    }
    return stageWith(grid);
}

template <class T>
T* find(QWidget* root) {
    auto* found = root->findChild<T*>();
    Q_ASSERT(found);
    return found;
}

void hover(QWidget* widget) {
    QTest::mouseMove(widget, contentRectOf(widget).center());
}

// Holds the button down until its press scale has settled.
void press(QAbstractButton* button, PressStyle* style) {
    QTest::mousePress(button, Qt::LeftButton, {}, contentRectOf(button).center());
    (void)QTest::qWaitFor([style] { return qFuzzyCompare(style->scale(), style->targetScale()); },
                          15000);
}

// ---- Pages -----------------------------------------------------------------------------------

class Swatches final : public QWidget {
public:
    Swatches() { setFixedSize(4 * 190, 6 * 54 + 70); }

protected:
    void paintEvent(QPaintEvent*) override {
        struct Entry {
            const char* name;
            const QColor& colour;
        };
        const Entry entries[] = {
            {"canvas", Theme::canvas()},
            {"surface", Theme::surface()},
            {"raised", Theme::raised()},
            {"raised2", Theme::raised2()},
            {"hairline", Theme::hairline()},
            {"edge", Theme::edge()},
            {"text", Theme::text()},
            {"secondary", Theme::secondary()},
            {"tertiary", Theme::tertiary()},
            {"accent", Theme::accent()},
            {"magenta", Theme::magenta()},
            {"violet", Theme::violet()},
            {"tag", Theme::tag()},
            {"tagInk", Theme::tagInk()},
            {"tagOff", Theme::tagOff()},
            {"tagOffInk", Theme::tagOffInk()},
            {"up", Theme::up()},
            {"down", Theme::down()},
            {"warn", Theme::warn()},
        };
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        int i = 0;
        for (const Entry& e : entries) {
            const QRectF cell(i % 4 * 190, i / 4 * 54, 180, 46);
            p.fillPath(CutCornerShape{8}.path(QRectF(cell.topLeft(), QSizeF(46, 46))), e.colour);
            p.strokePath(CutCornerShape{8}.path(QRectF(cell.topLeft(), QSizeF(46, 46))),
                         QPen(Theme::hairline(), 1));
            p.setPen(Theme::text());
            p.setFont(Theme::display(13, FontWeight::semibold));
            p.drawText(cell.adjusted(56, 4, 0, -22), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromLatin1(e.name));
            p.setPen(Theme::tertiary());
            p.setFont(Theme::mono(12, FontWeight::regular));
            p.drawText(cell.adjusted(56, 24, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       e.colour.name().toUpper());
            ++i;
        }
        const qreal top = 5 * 54 + 24;
        p.setPen(Theme::text());
        p.setFont(Theme::display(13, FontWeight::semibold));
        p.drawText(QPointF(0, top - 6), QStringLiteral("foil"));
        int k = 0;
        for (const QColor& c : Theme::foil()) {
            p.fillRect(QRectF(k * 76, top, 72, 40), c);
            ++k;
        }
    }
};

QWidget* fontSamples() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(10);
    struct Row {
        QString what;
        QFont font;
        QString sample;
    };
    const QString latin = QStringLiteral("Holo Charizard 4/102 · $1,234.56");
    const std::vector<Row> rows{
        {"display(44, bold)", Theme::display(44, FontWeight::bold), QStringLiteral("TESMIRA 2025")},
        {"display(28, bold)", Theme::display(28, FontWeight::bold), latin},
        {"display(17, semibold)", Theme::display(17, FontWeight::semibold), latin},
        {"display(13, medium)", Theme::display(13, FontWeight::medium), latin},
        {"display(9, bold) → 12", Theme::display(9, FontWeight::bold), latin},
        {"mono(12, medium)", Theme::mono(12, FontWeight::medium),
         QStringLiteral("OP-05 · 2024-03-08 · +4.5%")},
        {"kana(12)", Theme::kana(12),
         QStringLiteral("ポケモン 日本語版 ワンピース ロルカナ マジック 遊戯王")},
        {"kana(20)", Theme::kana(20), QStringLiteral("テスミラ ABC 123")},
        {"brand(24)", Theme::brand(24), QStringLiteral("TESMIRA")},
        {"brand(40)", Theme::brand(40), QStringLiteral("TESMIRA")},
    };
    int r = 0;
    for (const Row& row : rows) {
        auto* sample = new QLabel(row.sample);
        sample->setFont(row.font);
        QPalette palette = sample->palette();
        palette.setColor(QPalette::WindowText, Theme::text());
        sample->setPalette(palette);
        const QRawFont raw = QRawFont::fromFont(row.font);
        grid->addWidget(caption(row.what), r, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(sample, r, 1, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(
            caption(QStringLiteral("%1 %2 px").arg(raw.familyName()).arg(raw.pixelSize())), r, 2,
            Qt::AlignLeft | Qt::AlignVCenter);
        ++r;
    }
    return stageWith(grid);
}

class ShapesPage final : public QWidget {
public:
    ShapesPage() { setFixedSize(760, 250); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(Theme::mono(12, FontWeight::regular));
        struct Case {
            QRectF rect;
            qreal cut;
            const char* what;
        };
        const Case cases[] = {
            {QRectF(0, 0, 300, 200), 12, "cut 12 in 300×200"},
            {QRectF(330, 0, 120, 60), 8, "cut 8 in 120×60"},
            {QRectF(330, 100, 30, 12), 6, "cut 6 in 30×12 → 4"},
            {QRectF(480, 0, 120, 120), 60, "cut 60 → a third"},
        };
        for (const Case& c : cases) {
            const QPainterPath path = CutCornerShape{c.cut}.path(c.rect);
            p.fillPath(path, Theme::raised2());
            p.strokePath(path, QPen(Theme::accent(), 1));
            p.setPen(Theme::tertiary());
            p.drawText(QPointF(c.rect.left(), c.rect.bottom() + 18), QString::fromUtf8(c.what));
        }
        const QRectF box(630, 0, 120, 120);
        p.strokePath(CutCornerShape{12}.path(box), QPen(Theme::hairline(), 1));
        p.strokePath(HUDBrackets{16}.path(box), QPen(Theme::magenta(), 2));
        p.strokePath(HUDBrackets{70}.path(box.adjusted(20, 20, -20, -20)), QPen(Theme::up(), 1));
        p.setPen(Theme::tertiary());
        p.drawText(QPointF(box.left(), box.bottom() + 18), QStringLiteral("brackets 16, 70"));
    }
};

QWidget* hudPanel(const QColor& bracket, const QColor& fill) {
    auto* panel = new HUDPanel(bracket, fill);
    panel->setPadding(16);
    auto* layout = new QVBoxLayout(panel);
    layout->setSpacing(8);
    addByContent(layout, NeonLabel::sectionTitle(QStringLiteral("Market price")));
    layout->addWidget(caption(QStringLiteral("Near Mint · updated 2 h ago")));
    panel->setFixedSize(340, 150);
    return stage(panel);
}

// The glitch's scheduled steps, held for the gallery to fire by hand.
class GlitchSteps final : public QObject {
public:
    using QObject::QObject;
    std::vector<std::function<void()>> pending;
};

QWidget* glitch(const QColor& colour, bool midway) {
    auto* text = new GlitchText(QStringLiteral("Update required"),
                                Theme::display(28, FontWeight::bold), colour, true);
    if (midway) {
        auto* steps = new GlitchSteps(text);
        text->setTimer([steps](int, std::function<void()> fire) {
            steps->pending.push_back(std::move(fire));
        });
    }
    return stage(text);
}

// Fires the first step: the glitch is then in its middle, slices showing.
void fireGlitchStep(QWidget* root) {
    auto* steps = find<GlitchText>(root)->findChild<GlitchSteps*>();
    if (steps && !steps->pending.empty()) steps->pending.front()();
}

QWidget* kanaPlates() {
    return captionedRow(
        {{new KanaPlate(QStringLiteral("テスミラ"), Theme::magenta()), "magenta"},
         {new KanaPlate(QStringLiteral("ポケモン"), GameSign::of(QStringLiteral("pokemon")).tube()),
          "pokemon"},
         {new KanaPlate(QStringLiteral("遊戯王"), Theme::tag()), "tag"},
         {new KanaPlate(QStringLiteral("ワンピース・ロルカナ・マジック"), Theme::accent()),
          "long text grows"}});
}

QWidget* signHeaders() {
    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    auto add = [&](SignHeader* header) {
        header->setFixedWidth(560);
        column->addWidget(header);
    };
    add(new SignHeader(QStringLiteral("Your copies"), QStringLiteral("コピー"), Theme::accent()));
    add(new SignHeader(QStringLiteral("Price alert"), QStringLiteral("アラート"), Theme::tag()));
    add(new SignHeader(QStringLiteral("Notes"), std::nullopt, Theme::violet()));
    add(new SignHeader(QStringLiteral("Binder"), QStringLiteral("バインダー"), Theme::accent(),
                       new GlassButtonStyle(QStringLiteral("New binder"))));
    return stageWith(column);
}

QStringList tableSlugs() {
    QStringList slugs = GameSign::lineOrder();
    slugs << QStringLiteral("digimon");  // no table entry
    return slugs;
}

QWidget* gameTags() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(32);
    grid->setVerticalSpacing(6);
    int r = 0;
    for (const QString& slug : tableSlugs()) {
        grid->addWidget(caption(slug), r, 0);
        addByContent(grid, new GameTag(slug, false), r, 1, Qt::AlignLeft);
        addByContent(grid, new GameTag(slug, true), r, 2, Qt::AlignLeft);
        ++r;
    }
    return stageWith(grid);
}

QWidget* gameChips(bool selected) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    addByContent(row, new GameChip(std::nullopt, std::nullopt, selected, [] {}));
    for (const QString& slug : tableSlugs()) {
        auto* chip = new GameChip(slug, std::nullopt, selected, [] {});
        chip->setObjectName(slug);
        addByContent(row, chip);
    }
    row->addStretch();
    return stageWith(row);
}

template <class Button>
QWidget* button(const QString& text, bool enabled = true, const QString& symbol = {}) {
    auto* b = new Button(text);
    b->setEnabled(enabled);
    if (!symbol.isEmpty()) b->setSymbol(symbol);
    return stage(b);
}

QWidget* symbols() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    int c = 0;
    for (const QString& name : Symbols::names()) {
        auto* cell = new QWidget;
        auto* icon = new QLabel(cell);
        QPixmap strip(QSize(96, 28) * cell->devicePixelRatioF());
        strip.setDevicePixelRatio(cell->devicePixelRatioF());
        strip.fill(Qt::transparent);
        {
            QPainter p(&strip);
            Symbols::paint(p, QRectF(0, 6, 16, 16), name, Theme::accent());
            Symbols::paint(p, QRectF(24, 2, 24, 24), name, Theme::text());
            Symbols::paint(p, QRectF(56, 6, 16, 16), name, Theme::up());
            Symbols::paint(p, QRectF(78, 6, 16, 16), name, Theme::down());
        }
        icon->setPixmap(strip);
        icon->setGeometry(0, 0, 96, 28);
        auto* label = caption(name, cell);
        const int width = std::max(96, label->sizeHint().width());
        label->setGeometry(0, 32, width, 20);
        cell->setFixedSize(width, 56);
        grid->addWidget(cell, c / 5, c % 5);
        ++c;
    }
    return stageWith(grid);
}

QWidget* standardWidgets() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(QStringLiteral("Search cards"));
    auto* filled = new QLineEdit(QStringLiteral("Charizard"));
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Near Mint"), QStringLiteral("Lightly Played")});
    auto* spin = new QSpinBox;
    spin->setValue(3);
    auto* check = new QCheckBox(QStringLiteral("For trade"));
    check->setChecked(true);
    auto* radio = new QRadioButton(QStringLiteral("EU market"));
    radio->setChecked(true);
    auto* disabled = new QCheckBox(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(60);
    auto* progress = new QProgressBar;
    progress->setValue(42);
    auto* list = new QListWidget;
    list->addItems(
        {QStringLiteral("Base Set"), QStringLiteral("Jungle"), QStringLiteral("Fossil")});
    list->setCurrentRow(1);
    list->setFixedHeight(90);
    auto* tabs = new QTabBar;
    tabs->addTab(QStringLiteral("General"));
    tabs->addTab(QStringLiteral("Account"));
    tabs->addTab(QStringLiteral("Updates"));
    grid->addWidget(edit, 0, 0);
    grid->addWidget(filled, 0, 1);
    grid->addWidget(combo, 1, 0);
    grid->addWidget(spin, 1, 1);
    grid->addWidget(check, 2, 0);
    grid->addWidget(radio, 2, 1);
    grid->addWidget(disabled, 3, 0);
    grid->addWidget(slider, 3, 1);
    grid->addWidget(progress, 4, 0, 1, 2);
    grid->addWidget(tabs, 5, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(list, 6, 0);
    auto* holder = new QWidget;
    holder->setLayout(grid);
    holder->setFixedWidth(480);
    return stage(holder);
}

QWidget* neonGlows() {
    std::vector<std::pair<QWidget*, QString>> items;
    const std::pair<qreal, QColor> glows[] = {
        {4, Theme::up()}, {6, Theme::accent()}, {10, Theme::magenta()}, {14, Theme::tag()}};
    for (const auto& [radius, colour] : glows) {
        items.push_back({new NeonLabel(QStringLiteral("GLOW"), Theme::display(24, FontWeight::bold),
                                       Theme::text(), colour, radius),
                         QStringLiteral("radius %1").arg(radius)});
    }
    return captionedRow(items, 8);
}

QWidget* scanlined() {
    auto* panel = HUDPanel::surfaceCard(16);
    auto* layout = new QVBoxLayout(panel);
    addByContent(layout, NeonLabel::sectionTitle(QStringLiteral("Rate limited")));
    layout->addWidget(caption(QStringLiteral("Try again in 0:42")));
    panel->setFixedSize(320, 140);
    Scanlines::apply(panel);
    return stage(panel);
}

}  // namespace

void settleMotion(QWidget* root, int timeoutMs) {
    QCoreApplication::sendPostedEvents();
    (void)QTest::qWaitFor(
        [root] {
            const auto animations = root->findChildren<QAbstractAnimation*>();
            return std::none_of(animations.begin(), animations.end(), [](auto* animation) {
                return animation->state() == QAbstractAnimation::Running &&
                       animation->totalDuration() >= 0;
            });
        },
        timeoutMs);
}

QList<Shot> shots() {
    auto& appearance = Appearance::shared();
    QList<Shot> list;
    const auto add = [&](QString name, std::function<QWidget*()> build,
                         std::function<void(QWidget*)> act = {}) {
        list.append({std::move(name), std::move(build), std::move(act)});
    };

    add("swatches", [] { return stage(new Swatches); });
    add("fonts", [] { return fontSamples(); });
    add("shapes", [] { return stage(new ShapesPage); });
    add("neon-glow", [] { return neonGlows(); });
    add("neon-glow-contrast", [&] {
        appearance.setIncreasedContrast(true);
        return neonGlows();
    });
    add("section-title",
        [] { return stage(NeonLabel::sectionTitle(QStringLiteral("Printings"))); });
    add("hud-panel", [] { return hudPanel(Theme::accent(), Theme::surface()); });
    add("hud-panel-contrast", [&] {
        appearance.setIncreasedContrast(true);
        return hudPanel(Theme::accent(), Theme::surface());
    });
    add("surface-card", [] {
        auto* card = HUDPanel::surfaceCard(16);
        auto* layout = new QVBoxLayout(card);
        layout->addWidget(caption(QStringLiteral("surfaceCard(padding: 16)")));
        addByContent(layout, new TagButtonStyle(QStringLiteral("Add to collection")),
                     Qt::AlignLeft);
        return stage(card);
    });
    add("night-background", [] {
        auto* background = new NightBackground;
        background->setFixedSize(1280, 820);
        return background;
    });
    add("night-background-flat", [&] {
        appearance.setReduceTransparency(true);
        auto* background = new NightBackground;
        auto* layout = new QVBoxLayout(background);
        layout->addWidget(caption(QStringLiteral("Reduce Transparency: the flat canvas")), 0,
                          Qt::AlignLeft | Qt::AlignTop);
        background->setFixedSize(640, 410);
        return background;
    });
    add("scanlines", [] { return scanlined(); });
    add("scanlines-flat", [&] {
        appearance.setReduceTransparency(true);
        return scanlined();
    });
    add("glitch-rest", [] { return glitch(Theme::text(), false); });
    add(
        "glitch-mid", [] { return glitch(Theme::text(), true); }, fireGlitchStep);
    add(
        "glitch-warn-mid", [] { return glitch(Theme::warn(), true); }, fireGlitchStep);
    add("kana-plates", [] { return kanaPlates(); });
    add("sign-headers", [] { return signHeaders(); });
    add("brand-mark-24", [] { return stage(new BrandMark(24, false)); });
    add("brand-mark-26-kana", [] { return stage(new BrandMark(26, true)); });
    add("brand-mark-contrast", [&] {
        appearance.setIncreasedContrast(true);
        return stage(new BrandMark(26, true));
    });
    add("game-tags", [] { return gameTags(); });
    add("game-chips", [] { return gameChips(false); });
    add("game-chips-selected", [] { return gameChips(true); });
    add(
        "game-chips-hover", [] { return gameChips(false); },
        [](QWidget* root) { hover(root->findChild<GameChip*>(QStringLiteral("mtg"))); });
    add(
        "game-chips-pressed", [] { return gameChips(false); },
        [](QWidget* root) {
            auto* chip = root->findChild<GameChip*>(QStringLiteral("mtg"));
            hover(chip);
            press(chip, chip->pressStyle());
        });

    const auto buttons = [&](const QString& kind, auto make) {
        add(kind + "-rest", [make] { return make(true); });
        add(
            kind + "-hover", [make] { return make(true); },
            [](QWidget* root) { hover(find<ChromeButton>(root)); });
        add(
            kind + "-pressed", [make] { return make(true); },
            [](QWidget* root) {
                auto* b = find<ChromeButton>(root);
                hover(b);
                press(b, b->pressStyle());
            });
        add(
            kind + "-pressed-reduce-motion",
            [&appearance, make] {
                appearance.setReduceMotion(true);
                return make(true);
            },
            [](QWidget* root) {
                auto* b = find<ChromeButton>(root);
                hover(b);
                press(b, b->pressStyle());
            });
        add(kind + "-disabled", [make] { return make(false); });
        add(
            kind + "-disabled-hover", [make] { return make(false); },
            [](QWidget* root) { hover(find<ChromeButton>(root)); });
        add(
            kind + "-enabled-under-pointer", [make] { return make(false); },
            [](QWidget* root) {
                auto* b = find<ChromeButton>(root);
                hover(b);
                b->setEnabled(true);
            });
        add(kind + "-contrast", [&appearance, make] {
            appearance.setIncreasedContrast(true);
            return make(true);
        });
    };
    buttons(QStringLiteral("tag-button"), [](bool enabled) {
        return button<TagButtonStyle>(QStringLiteral("Add to collection"), enabled);
    });
    buttons(QStringLiteral("glass-button"), [](bool enabled) {
        return button<GlassButtonStyle>(QStringLiteral("Cancel"), enabled);
    });
    add("tag-button-symbol", [] {
        return button<TagButtonStyle>(QStringLiteral("Watch"), true, QStringLiteral("heart"));
    });
    add("glass-button-symbol", [] {
        return button<GlassButtonStyle>(QStringLiteral("Search"), true,
                                        QStringLiteral("magnifyingglass"));
    });
    add("symbols", [] { return symbols(); });
    add("standard-widgets", [] { return standardWidgets(); });
    appendCardShots(list);
    appendSetsShots(list);
    appendBrowseShots(list);
    appendHomeShots(list);
    return list;
}

QWidget* makeWindow() {
    auto* background = new NightBackground;
    auto* column = new QVBoxLayout(background);
    column->setContentsMargins(Theme::gutter, Theme::gutter, Theme::gutter, Theme::gutter);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    addByContent(header, new BrandMark(26, true));
    header->addStretch();
    column->addLayout(header);

    const auto section = [&](const QString& title, const QString& kana, QWidget* body) {
        addByContent(column, new SignHeader(title, kana, Theme::accent()));
        column->addWidget(body, 0, Qt::AlignLeft);
    };
    auto* glitchText = new GlitchText(QStringLiteral("Update required"),
                                      Theme::display(28, FontWeight::bold), Theme::text(), true);

    auto* buttonsRow = new QWidget;
    auto* buttonsLayout = new QHBoxLayout(buttonsRow);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setContentsMargins(10, 10, 10, 10);  // room for the outer glows
    buttonsLayout->setSpacing(12);
    addByContent(buttonsLayout, new TagButtonStyle(QStringLiteral("Add to collection")));
    addByContent(buttonsLayout, new GlassButtonStyle(QStringLiteral("Cancel")));
    auto* off = new TagButtonStyle(QStringLiteral("Disabled"));
    off->setEnabled(false);
    addByContent(buttonsLayout, off);
    auto* glassOff = new GlassButtonStyle(QStringLiteral("Disabled"));
    glassOff->setEnabled(false);
    addByContent(buttonsLayout, glassOff);
    auto* watch = new TagButtonStyle(QStringLiteral("Watch"));
    watch->setSymbol(QStringLiteral("heart"));
    addByContent(buttonsLayout, watch);

    addCardSections(column);
    section(QStringLiteral("Type"), QStringLiteral("フォント"), fontSamples());
    section(QStringLiteral("Glitch and glow"), QStringLiteral("ネオン"), stage(glitchText));
    section(QStringLiteral("Buttons"), QStringLiteral("ボタン"), stage(buttonsRow));
    section(QStringLiteral("Games"), QStringLiteral("ゲーム"), gameChips(false));
    section(QStringLiteral("Game tags"), QStringLiteral("タグ"), gameTags());
    section(QStringLiteral("Panels"), QStringLiteral("パネル"),
            hudPanel(Theme::magenta(), Theme::surface()));
    section(QStringLiteral("Palette"), QStringLiteral("カラー"), stage(new Swatches));
    section(QStringLiteral("Symbols"), QStringLiteral("アイコン"), symbols());
    section(QStringLiteral("Standard widgets"), QStringLiteral("ウィジェット"), standardWidgets());
    column->addStretch();

    background->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* scroll = new QScrollArea;
    scroll->setWidget(background);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWindowTitle(QStringLiteral("Tesmira gallery"));
    scroll->resize(1280, 820);
    return scroll;
}

}  // namespace gallery
