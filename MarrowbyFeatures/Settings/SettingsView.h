// The Settings page: pricing market and display currency, account and sync, the data counts and
// where the prices come from.
#pragma once

#include "MarrowbyFeatures/RootView/AppContext.h"
#include "MarrowbyFeatures/Support/OncePerTurn.h"

#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;

namespace marrowby {

class AppModel;

// Redraws from the model's signals, once per event-loop turn. Only a user's choice in a picker
// writes the model; the pickers follow the model under signal blockers.
class SettingsView final : public NavPage {
    Q_OBJECT
public:
    explicit SettingsView(const PageEnv& env, QWidget* parent = nullptr);

    // Draws now what a queued redraw would draw.
    void refresh();

    [[nodiscard]] QComboBox* marketPicker() const { return m_market; }
    [[nodiscard]] QComboBox* currencyPicker() const { return m_currency; }
    // The display-currency picker's codes, the same list the settings window offers.
    [[nodiscard]] static std::vector<std::string> currencyChoices(const AppModel& model);
    [[nodiscard]] QLabel* syncValue() const { return m_syncValue; }
    [[nodiscard]] QPushButton* syncButton() const { return m_sync; }
    [[nodiscard]] QPushButton* signOutButton() const { return m_signOut; }
    [[nodiscard]] QLabel* signedOutText() const { return m_signedOutText; }
    [[nodiscard]] QPushButton* signInButton() const { return m_signIn; }
    [[nodiscard]] QLabel* statusText() const { return m_status; }
    [[nodiscard]] QLabel* serverValue() const { return m_server; }
    [[nodiscard]] QLabel* holdingsValue() const { return m_holdings; }
    [[nodiscard]] QLabel* pendingValue() const { return m_pending; }

private:
    void scheduleRefresh();
    void refreshCurrencies();
    void refreshPending();

    PageEnv m_env;
    AppModel* m_model;
    QComboBox* m_market;
    QComboBox* m_currency;
    QLabel* m_syncLabel;
    QLabel* m_syncValue;
    QPushButton* m_sync;
    QPushButton* m_signOut;
    QLabel* m_signedOutText;
    QPushButton* m_signIn;
    QLabel* m_status;
    QLabel* m_server;
    QLabel* m_holdings;
    QLabel* m_pending;
    std::uint64_t m_pendingGeneration = 0;
    OncePerTurn m_refresh{this, [this] { refresh(); }};
};

}  // namespace marrowby
