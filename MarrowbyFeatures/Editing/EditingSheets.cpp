#include "MarrowbyFeatures/Editing/EditingSheets.h"

#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyCore/Models/Money.h"
#include "MarrowbyCore/Store/CollectionItem.h"

#include <QDialog>
#include <QWidget>

namespace marrowby {

QDialog* openHoldingSheet(QWidget* parent, AppModel& model, const CardSummary& card,
                          std::vector<PrintingChoice> printings,
                          std::optional<std::int64_t> printingId,
                          std::optional<CollectionItem> holding, const std::string& currency,
                          UndoManager* undoManager) {
    (void)model, (void)card, (void)printings, (void)printingId, (void)holding, (void)currency,
        (void)undoManager;
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

QDialog* openAlertSheet(QWidget* parent, AppModel& model, const CardSummary& card,
                        std::vector<PrintingChoice> printings, std::optional<Money> price,
                        std::optional<std::int64_t> printingId) {
    (void)model, (void)card, (void)printings, (void)price, (void)printingId;
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

QWidget* makeInYourCollectionPanel(AppModel& model, std::int64_t cardId,
                                   std::function<void(const CollectionItem&)> edit,
                                   QWidget* parent) {
    (void)model, (void)cardId, (void)edit;
    auto* panel = new QWidget(parent);
    panel->hide();
    return panel;
}

}  // namespace marrowby
