// One price alert on the alerts page: its switch, history button, delete button and, while open,
// its firing history.
#pragma once

#include "MarrowbyCore/Models/PriceAlert.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace marrowby {

class AppModel;
class GlassButtonStyle;
class HUDPanel;

// A painted on/off switch that holds no state of its own: it shows what it is told and a click
// only asks for the opposite (clicked()), so it moves when the model's answer comes back.
class AlertSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit AlertSwitch(QWidget* parent = nullptr);
    void setOn(bool on);
    [[nodiscard]] bool isOn() const { return m_on; }
    [[nodiscard]] QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on = false;
};

class AlertRow final : public QWidget {
    Q_OBJECT
public:
    AlertRow(const PriceAlert& alert, const AppModel& model, QWidget* parent = nullptr);

    [[nodiscard]] const PriceAlert& alert() const { return m_alert; }
    // Shows the model's alert; nothing is rebuilt when it is unchanged.
    void setAlert(const PriceAlert& alert);
    // Shows the history (an empty list reads "It hasn't fired yet.") or hides it.
    void setHistory(bool open, const std::vector<AlertEvent>& events);
    [[nodiscard]] bool historyShown() const { return m_historyShown; }

    // The row's context menu ("Pause" or "Turn On", "Delete"); the caller owns it.
    [[nodiscard]] QMenu* contextMenu();

    [[nodiscard]] HUDPanel* panel() const { return m_panel; }
    [[nodiscard]] AlertSwitch* toggle() const { return m_switch; }
    [[nodiscard]] QAbstractButton* historyButton() const;
    [[nodiscard]] QAbstractButton* deleteButton() const;
    [[nodiscard]] QWidget* titleWidget() const { return m_title; }
    [[nodiscard]] QLabel* descriptionLabel() const { return m_description; }
    // The fired line; null until the alert has fired.
    [[nodiscard]] QLabel* firedLabel() const { return m_fired; }
    [[nodiscard]] QWidget* historyWidget() const { return m_history; }

signals:
    void activeRequested(bool active);
    void deleteRequested();
    void historyRequested();
    void cardRequested(std::int64_t cardId);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void render();

    const AppModel& m_model;
    PriceAlert m_alert;
    HUDPanel* m_panel;
    QWidget* m_icon;  // the status bell, glowing while the alert is on
    QWidget* m_titleBox;
    QWidget* m_title = nullptr;
    QLabel* m_description;
    QWidget* m_firedRow = nullptr;
    QLabel* m_fired = nullptr;
    AlertSwitch* m_switch;
    GlassButtonStyle* m_historyButton;
    GlassButtonStyle* m_delete;
    QWidget* m_history = nullptr;
    QVBoxLayout* m_column;
    bool m_historyShown = false;
};

}  // namespace marrowby
