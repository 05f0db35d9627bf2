// The main window's left column: the brand, the page rows with their keys, and a footer with
// the sync status or a sign-in button. Bound to the window's page: rows and the Up and Down
// keys choose it, setTab() shows it.
#pragma once

#include "MarrowbyFeatures/AppModel/Navigation.h"
#include "MarrowbyUI/Effects/NeonText.h"

#include <QWidget>

#include <array>

class QStackedWidget;

namespace marrowby {

class AppModel;
class NeonLabel;

// One painted page row: cut corners, a glow when selected, a hover fill.
class SidebarRow final : public QWidget {
    Q_OBJECT
public:
    SidebarRow(AppTab tab, QWidget* parent = nullptr);

    [[nodiscard]] AppTab tab() const { return m_tab; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    [[nodiscard]] bool isHovered() const { return m_hover; }
    // The key text shown at the row's end ("Ctrl+1").
    [[nodiscard]] QString keyText() const { return m_keyText; }
    // The colour of the title and symbol in the current state.
    [[nodiscard]] QColor contentColour() const;
    [[nodiscard]] QColor fillColour() const;

    static constexpr int height = 32;
    static constexpr qreal cut = 7;

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void chosen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuild();

    AppTab m_tab;
    bool m_selected = false;
    bool m_hover = false;
    QString m_keyText;
    NeonText m_title;
    QString m_outlineKey;
};

class Sidebar final : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(AppModel& model, QWidget* parent = nullptr);

    [[nodiscard]] AppTab tab() const { return m_tab; }
    // Shows the bound page; emits nothing.
    void setTab(AppTab tab);
    [[nodiscard]] SidebarRow* row(AppTab tab) const;
    // True while the footer shows the signed-in status rather than the button.
    [[nodiscard]] bool footerShowsSignedIn() const;
    [[nodiscard]] QWidget* footer() const { return m_footer; }

    static constexpr std::array<AppTab, 5> walk{AppTab::explore, AppTab::sets, AppTab::collection,
                                                AppTab::watchlist, AppTab::alerts};

signals:
    // A row or an arrow key chose this page (never the one already bound).
    void tabChosen(AppTab tab);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(AppTab tab);
    void followSignIn();

    AppModel& m_model;
    AppTab m_tab = AppTab::explore;
    std::array<SidebarRow*, 5> m_rows{};
    QWidget* m_footer = nullptr;
    QStackedWidget* m_footerStack = nullptr;
    NeonLabel* m_signedInStatus = nullptr;
};

}  // namespace marrowby
