#include "MarrowbyUI/Components/EmptyState.h"

#include "MarrowbyUI/Components/GlitchText.h"
#include "MarrowbyUI/Components/HUDPanel.h"
#include "MarrowbyUI/Components/KanaPlate.h"
#include "MarrowbyUI/Components/Scanlines.h"
#include "MarrowbyUI/Support/ComponentAccessibility.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace marrowby {

EmptyState::EmptyState(const QString& title, const QString& message, const QString& systemImage,
                       QWidget* parent)
    : QWidget(parent),
      m_panel(new HUDPanel(Theme::magenta(), Theme::surface(), this)),
      m_title(new GlitchText(title, Theme::display(26, FontWeight::bold), Theme::magenta(), true)),
      m_plate(new KanaPlate(kanji(systemImage), Theme::magenta())),
      m_message(new QLabel(message)) {
    installComponentAccessibleFactory();
    setAccessibleName(title + QStringLiteral(", ") + message);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // The scan lines cover the padded content, not the panel's glow.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(12);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    addByContent(heading, m_title, Qt::AlignVCenter);
    addByContent(heading, m_plate, Qt::AlignVCenter);
    heading->addStretch();
    column->addLayout(heading);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(14);
    m_message->setFont(font);
    // A failure's message may quote the service.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, Theme::secondary());
    m_message->setPalette(palette);
    column->addWidget(m_message);
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(body);
    Scanlines::apply(body);
    place();
}

QString EmptyState::kanji(QStringView systemImage) {
    struct Rule {
        const char* contains;
        const char* text;
    };
    static constexpr std::array rules{
        Rule{"stack", "空"},
        Rule{"heart", "注目"},
        Rule{"magnifyingglass", "検索"},
        Rule{"lock", "制限"},
    };
    for (const Rule& rule : rules) {
        if (systemImage.contains(QLatin1String(rule.contains), Qt::CaseSensitive)) {
            return QString::fromUtf8(rule.text);
        }
    }
    return QStringLiteral("圏外");
}

int EmptyState::panelHeight(int width) const {
    // Without a message nothing in the panel wraps, and its layout has no height for a width.
    const int height = m_panel->heightForWidth(width);
    return height >= 0 ? height : m_panel->sizeHint().height();
}

QSize EmptyState::sizeHint() const {
    const QMargins b = m_panel->bleed();
    const int width = maxWidth + b.left() + b.right();
    return QSize(width, panelHeight(width));
}

QSize EmptyState::minimumSizeHint() const {
    const QMargins b = m_panel->bleed();
    const int width = 2 * padding + m_title->minimumSizeHint().width() + b.left() + b.right();
    return QSize(width, panelHeight(width));
}

void EmptyState::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void EmptyState::place() {
    const QMargins b = m_panel->bleed();
    const int content = std::max(0, std::min(maxWidth, width() - b.left() - b.right()));
    const int w = content + b.left() + b.right();
    const int h = panelHeight(w);
    m_panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

}  // namespace marrowby
