// Small pieces the account views share: the site's host, plain texts and buttons in the theme's
// colours,
// and a sign-in started from a view.
#pragma once

#include <QFont>
#include <QString>

#include <functional>

class QColor;
class QLabel;
class QPushButton;
class QWidget;

namespace marrowby {

class AppModel;

// The host the account texts name: that of the build's service.
[[nodiscard]] QString accountSiteHost();

// A label of plain text in that font and colour; wrapping ones take the height they need.
[[nodiscard]] QLabel* accountLabel(const QString& text, const QFont& font, const QColor& colour,
                                   bool wrap, QWidget* parent);
// A flat text button in that colour with the system font at 12; `leftAligned` for a menu's
// column of actions.
[[nodiscard]] QPushButton* accountTextButton(const QString& text, const QColor& colour,
                                             bool leftAligned, QWidget* parent);
// The system font at that size and weight.
[[nodiscard]] QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);

// The browser sign-in through the model (which calls didSignIn when it ends signed in), then
// `after` on the GUI thread, even when the view that started it is gone; the task runs on the
// model's runner, never on a view.
void startAccountSignIn(AppModel& model, bool signup, std::function<void()> after = {});

}  // namespace marrowby
