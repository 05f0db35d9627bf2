#include "MarrowbyUI/Theme/MarrowbyStyle.h"

#include "MarrowbyUI/Support/Accessibility.h"
#include "MarrowbyUI/Theme/MarrowbyFonts.h"
#include "MarrowbyUI/Theme/Symbols.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace marrowby {

MarrowbyStyle::MarrowbyStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QPalette MarrowbyStyle::standardPalette() const {
    return palette();
}

QPalette MarrowbyStyle::palette() {
    QPalette p;
    const auto setAll = [&p](QPalette::ColorRole role, const QColor& colour) {
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            p.setColor(group, role, colour);
        }
    };
    setAll(QPalette::Window, Theme::canvas());
    setAll(QPalette::WindowText, Theme::text());
    setAll(QPalette::Base, Theme::surface());
    setAll(QPalette::AlternateBase, Theme::raised());
    setAll(QPalette::Text, Theme::text());
    setAll(QPalette::BrightText, Theme::text());
    setAll(QPalette::PlaceholderText, Theme::tertiary());
    setAll(QPalette::Button, Theme::raised());
    setAll(QPalette::ButtonText, Theme::text());
    // Fusion draws bevels and frames from these five.
    setAll(QPalette::Light, Theme::raised2());
    setAll(QPalette::Midlight, Theme::raised());
    setAll(QPalette::Mid, Theme::hairline());
    setAll(QPalette::Dark, Theme::canvas());
    setAll(QPalette::Shadow, QColor(0, 0, 0));
    setAll(QPalette::Highlight, Theme::accent());
    setAll(QPalette::HighlightedText, Theme::canvas());
    setAll(QPalette::Link, Theme::accent());
    setAll(QPalette::LinkVisited, Theme::violet());
    setAll(QPalette::ToolTipBase, Theme::raised());
    setAll(QPalette::ToolTipText, Theme::text());

    p.setColor(QPalette::Disabled, QPalette::WindowText, Theme::tertiary());
    p.setColor(QPalette::Disabled, QPalette::Text, Theme::tertiary());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, Theme::tertiary());
    p.setColor(QPalette::Disabled, QPalette::BrightText, Theme::tertiary());
    p.setColor(QPalette::Disabled, QPalette::Base, Theme::canvas());
    p.setColor(QPalette::Disabled, QPalette::Button, Theme::surface());
    p.setColor(QPalette::Disabled, QPalette::Highlight, Theme::edge());
    p.setColor(QPalette::Disabled, QPalette::Link, Theme::tertiary());
    p.setColor(QPalette::Disabled, QPalette::LinkVisited, Theme::tertiary());
    return p;
}

void MarrowbyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    if (element == PE_PanelButtonTool && (option->state & State_On)) {
        QColor tint = Theme::accent();
        tint.setAlphaF((option->state & State_MouseOver) ? 0.22f : 0.16f);
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->fillRect(option->rect, tint);
        painter->setPen(QPen(Theme::accent(), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(box);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QIcon MarrowbyStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                  const QWidget* widget) const {
    // Fusion finds these through the icon theme and the image plugins, which the first window
    // would wait for; every toolbar and clearable field asks for one when it is made.
    QString name;
    switch (icon) {
        case SP_LineEditClearButton:
            name = QStringLiteral("xmark");
            break;
        case SP_ToolBarHorizontalExtensionButton:
            name = QStringLiteral("chevron.right");
            break;
        default:
            return QProxyStyle::standardIcon(icon, option, widget);
    }
    const int size = pixelMetric(PM_SmallIconSize, option, widget);
    QIcon result;
    for (const qreal dpr : {1.0, 2.0}) {
        result.addPixmap(Symbols::pixmap(name, size, Theme::secondary(), dpr));
        result.addPixmap(Symbols::pixmap(name, size, Theme::tertiary(), dpr), QIcon::Disabled);
    }
    return result;
}

void MarrowbyStyle::drawControl(ControlElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
    if (element == CE_ToolButtonLabel && (option->state & State_On) &&
        (option->state & State_Enabled)) {
        if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            QStyleOptionToolButton on = *tool;
            on.palette.setColor(QPalette::ButtonText, Theme::accent());
            QProxyStyle::drawControl(element, &on, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void MarrowbyStyle::install(QApplication& app) {
    installAccessibleFactory();
    auto* style = new MarrowbyStyle;
    app.setStyle(style);  // the application takes ownership
    app.setPalette(palette());
    if (MarrowbyFonts::available()) app.setFont(Theme::display(13, FontWeight::medium));
}

}  // namespace marrowby
