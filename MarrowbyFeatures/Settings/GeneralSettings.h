// The settings window's General tab: the pricing market and display currency, and a summary of
// the local data with a button that syncs now.
#pragma once

#include <QWidget>

#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;

namespace marrowby {

class AppModel;

// Follows the model while it lives: pickers, counts and the sync line update on every change;
// the waiting count is read again when the tab shows.
class GeneralSettings final : public QWidget {
    Q_OBJECT

public:
    explicit GeneralSettings(AppModel* model, QWidget* parent = nullptr);

    [[nodiscard]] QComboBox* marketPicker() const { return m_market; }
    [[nodiscard]] QComboBox* currencyPicker() const { return m_currency; }
    [[nodiscard]] QLabel* serverValue() const { return m_server; }
    [[nodiscard]] QLabel* holdingsValue() const { return m_holdings; }
    [[nodiscard]] QLabel* bindersValue() const { return m_binders; }
    [[nodiscard]] QLabel* pendingValue() const { return m_pending; }
    [[nodiscard]] QPushButton* syncButton() const { return m_sync; }
    [[nodiscard]] QLabel* statusText() const { return m_status; }

    // The host of the service's base URL as written there (percent-encoded); empty without one.
    [[nodiscard]] static QString serverHost(const std::string& baseURL);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshMarket();
    void refreshCurrencies();
    void refreshCounts();
    void refreshSync();

    AppModel* m_model;
    QComboBox* m_market;
    QComboBox* m_currency;
    QLabel* m_server;
    QLabel* m_holdings;
    QLabel* m_binders;
    QLabel* m_pending;
    QPushButton* m_sync;
    QLabel* m_status;
    std::uint64_t m_countGeneration = 0;
};

}  // namespace marrowby
