// The sheet that adds a holding of a card, or edits or removes one.
#pragma once

#include "MarrowbyFeatures/Editing/HoldingForm.h"
#include "MarrowbyFeatures/Editing/NightSheet.h"

#include <QDate>
#include <QPointer>

#include <stop_token>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace marrowby {

class AppModel;
class ChipFlow;
class Chip;
class NightField;
class UndoManager;

// The sheet works on its own copy of a HoldingForm and keeps references to the model and the undo
// manager, neither of which it owns. Being final, it is set up by its constructor arguments and
// not by subclassing.
class HoldingSheet final : public NightSheet {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 520;

    HoldingSheet(AppModel& model, HoldingForm form, UndoManager* undoManager,
                 QWidget* parent = nullptr);
    ~HoldingSheet() override;

    // Refers to the sheet's live form, not a snapshot: copy it if it must outlast the sheet or
    // stay unchanged during further edits.
    [[nodiscard]] const HoldingForm& form() const { return m_form; }

    // The user's calendar day at an instant, in the local time zone.
    [[nodiscard]] static CalendarDay localDay(std::chrono::system_clock::time_point now);
    // QDateEdit works in QDate while localDay() and today() give a CalendarDay, so a day crosses
    // through this pair in each direction.
    [[nodiscard]] static QDate toQDate(CalendarDay day);
    [[nodiscard]] static CalendarDay fromQDate(QDate date);

    // The actions of the footer.
    void save();
    void remove();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void buildPrintings();
    void fillBinders();
    void loadPrintings();
    // Sets every widget from the form, without feeding their signals back.
    void refresh();
    [[nodiscard]] CalendarDay today() const;

    // Held by reference, so the model must outlive the sheet.
    AppModel& m_model;
    HoldingForm m_form;
    // Turns null by itself when the manager is destroyed first, so test it before each use.
    QPointer<UndoManager> m_undo;
    // Destroying a stop_source does not request a stop; work that holds its token ends early only
    // after an explicit request_stop().
    std::stop_source m_fetchStop;
    bool m_fetched = false;

    // These pointers start null and do not delete what they point to.
    QWidget* m_printingSection = nullptr;
    ChipFlow* m_printingChips = nullptr;
    QToolButton* m_fewer = nullptr;
    QToolButton* m_more = nullptr;
    NightField* m_qty = nullptr;
    QWidget* m_qtyMessage = nullptr;
    Chip* m_raw = nullptr;
    Chip* m_graded = nullptr;
    QWidget* m_gradedBox = nullptr;
    QWidget* m_rawBox = nullptr;
    ChipFlow* m_graders = nullptr;
    QComboBox* m_grade = nullptr;
    NightField* m_qualifier = nullptr;
    NightField* m_cert = nullptr;
    ChipFlow* m_conditions = nullptr;
    QLabel* m_conditionName = nullptr;
    QLabel* m_paidHint = nullptr;
    NightField* m_paid = nullptr;
    QComboBox* m_currency = nullptr;
    QWidget* m_paidMessage = nullptr;
    QCheckBox* m_hasDate = nullptr;
    QDateEdit* m_date = nullptr;
    QComboBox* m_binder = nullptr;
    NightField* m_newBinder = nullptr;
    QCheckBox* m_forTrade = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};

}  // namespace marrowby
