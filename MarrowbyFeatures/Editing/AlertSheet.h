// The sheet that sets a price alert on one printing of a card.
#pragma once

#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyFeatures/Editing/AlertForm.h"
#include "MarrowbyFeatures/Editing/NightSheet.h"

class QLabel;
class QPushButton;

namespace marrowby {

class AppModel;
class Chip;
class ChipFlow;
class FieldLabel;
class NightField;

class AlertSheet final : public NightSheet {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 500;
    static constexpr const char* tooManyAlerts =
        "You have the most alerts an account can keep. Delete one in Alerts first.";

    // `siteHost` is the service's web site host, named in the texts.
    AlertSheet(AppModel& model, CardSummary card, AlertForm form, const QString& siteHost,
               QWidget* parent = nullptr);

    [[nodiscard]] const AlertForm& form() const { return m_form; }

    // The actions of the footer. A save that ends after the sheet closed touches nothing here.
    void save();
    void signIn();

private:
    void build();
    void buildSignedIn(QWidget* host);
    void refresh();

    AppModel& m_model;
    CardSummary m_card;
    AlertForm m_form;
    QString m_siteHost;

    QWidget* m_signedOut = nullptr;
    QWidget* m_signedIn = nullptr;
    ChipFlow* m_printings = nullptr;
    QList<Chip*> m_kinds;
    QWidget* m_pctBox = nullptr;
    NightField* m_pct = nullptr;
    QList<Chip*> m_windows;
    QWidget* m_amountBox = nullptr;
    FieldLabel* m_amountLabel = nullptr;
    NightField* m_amount = nullptr;
    QLabel* m_now = nullptr;
    ChipFlow* m_conditions = nullptr;
    QWidget* m_failureBox = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_setAlert = nullptr;
    QPushButton* m_signIn = nullptr;
};

}  // namespace marrowby
