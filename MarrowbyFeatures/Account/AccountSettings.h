// The Account tab of the settings window: the account's state and every account action in one
// place, and the Terms and Privacy links.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace marrowby {

class AppModel;
class UrlOpener;

class AccountSettings final : public QWidget {
    Q_OBJECT
public:
    AccountSettings(AppModel& model, UrlOpener* urls, QWidget* parent = nullptr);

    // The confirmation word of the delete sheet.
    static constexpr const char* confirmationWord = "DELETE";
    static constexpr int deleteSheetWidth = 440;

    [[nodiscard]] const std::optional<QString>& message() const { return m_message; }
    [[nodiscard]] bool working() const { return m_working; }
    [[nodiscard]] QMessageBox* alert() const { return m_alert; }
    [[nodiscard]] QDialog* deleteSheet() const { return m_deleteSheet; }
    [[nodiscard]] QLineEdit* deleteField() const { return m_deleteField; }
    [[nodiscard]] QPushButton* deleteButton() const { return m_deleteButton; }

    // The actions of the controls.
    void startSignIn(bool signup);
    void openAccountPage();
    void openLink(bool terms);
    void askSignOutEverywhere();
    void confirmSignOutEverywhere();
    void askDelete();
    void deleteNow();

    // The detail line of a profile's text column (empty: no line).
    [[nodiscard]] static QString detailLine(const std::vector<std::string>& providers,
                                            const std::optional<QString>& memberSince);

private:
    void rebuild();
    void followMessage();
    void followDeleteButton();
    void setMessage(const QString& text);

    AppModel& m_model;
    UrlOpener* m_urls;
    std::optional<QString> m_message;
    bool m_working = false;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_accountPart = nullptr;
    QLabel* m_messageLine = nullptr;
    QPointer<QMessageBox> m_alert;
    QPointer<QDialog> m_deleteSheet;
    QPointer<QLineEdit> m_deleteField;
    QPointer<QPushButton> m_deleteButton;
};

}  // namespace marrowby
