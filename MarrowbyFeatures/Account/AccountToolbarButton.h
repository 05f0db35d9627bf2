// The account control of the main window's toolbar and the panel it opens.
#pragma once

#include <QToolButton>
#include <QWidget>

#include <functional>

namespace marrowby {

class AppModel;

// The panel under the account button. It never acts itself: it hands an action back.
class AccountPopover final : public QWidget {
    Q_OBJECT
public:
    enum class Action { signIn, createAccount, settings, signOut };

    AccountPopover(AppModel& model, std::function<void(Action)> perform, QWidget* parent = nullptr);

    static constexpr int panelWidth = 330;

    // The section shown: "signedOut", "signingIn", "signedIn", or empty without an account model.
    [[nodiscard]] QString section() const { return m_section; }
    // Takes the height its content needs at the panel's width.
    void fitHeight();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    AppModel& m_model;
    std::function<void(Action)> m_perform;
    QWidget* m_content = nullptr;
    QString m_section;
};

// A person symbol while signed out or signing in, the user's avatar while signed in; a click
// opens or closes the popover.
class AccountToolbarButton final : public QToolButton {
    Q_OBJECT
public:
    AccountToolbarButton(AppModel& model, std::function<void()> openSettings,
                         QWidget* parent = nullptr);

    // Built when first asked for: nothing of it is seen before a click, and its texts cost fonts
    // the launch does not otherwise need.
    [[nodiscard]] AccountPopover* popover();
    [[nodiscard]] bool isPopoverShown() const;
    void setPopoverShown(bool shown);
    // Closes the popover, then acts.
    void perform(AccountPopover::Action action);

    // Whether the button counts as signed in: an account model in the phase signedIn.
    [[nodiscard]] bool signedIn() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    AppModel& m_model;
    std::function<void()> m_openSettings;
    AccountPopover* m_popover = nullptr;
};

}  // namespace marrowby
