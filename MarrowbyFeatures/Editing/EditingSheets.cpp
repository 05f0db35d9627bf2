/*
 * Turns the calls that pages make into sheets and a panel. Each opener builds a form from the
 * caller's values, moves it into a new sheet, opens the sheet and returns it without waiting for
 * it to close. Pages thus depend on a few functions and not on the sheet classes.
 */
#include "MarrowbyFeatures/Editing/EditingSheets.h"

#include "MarrowbyCore/Models/CardSummary.h"
#include "MarrowbyCore/Models/Money.h"
#include "MarrowbyCore/Store/CollectionItem.h"
#include "MarrowbyFeatures/AppModel/AppModel.h"
#include "MarrowbyFeatures/Editing/AlertSheet.h"
#include "MarrowbyFeatures/Editing/HoldingSheet.h"
#include "MarrowbyFeatures/Editing/InYourCollectionPanel.h"

#include "TesmiraConfig.h"

namespace marrowby {

QDialog* openHoldingSheet(QWidget* parent, AppModel& model, const CardSummary& card,
                          std::vector<PrintingChoice> printings,
                          std::optional<std::int64_t> printingId,
                          std::optional<CollectionItem> holding, const std::string& currency,
                          UndoManager* undoManager) {
    // The form gets today's date from the model's clock and so never reads a clock itself.
    HoldingForm form(card, std::move(printings), printingId, std::move(holding), currency,
                     HoldingSheet::localDay(model.clock()->wallNow()));
    auto* sheet = new HoldingSheet(model, std::move(form), undoManager, parent);
    // open() returns at once, which leaves the caller time to connect to finished() on the
    // returned dialog.
    sheet->open();
    return sheet;
}

QDialog* openAlertSheet(QWidget* parent, AppModel& model, const CardSummary& card,
                        std::vector<PrintingChoice> printings, std::optional<Money> price,
                        std::optional<std::int64_t> printingId) {
    AlertForm form(std::move(printings), std::move(price), printingId, model.market());
    auto* sheet =
        new AlertSheet(model, card, std::move(form), QString::fromUtf8(config::siteHost), parent);
    sheet->open();
    return sheet;
}

QWidget* makeInYourCollectionPanel(AppModel& model, std::int64_t cardId,
                                   std::function<void(const CollectionItem&)> edit,
                                   QWidget* parent) {
    // `parent` owns the panel; without one the caller does.
    return new InYourCollectionPanel(model, cardId, std::move(edit), parent);
}

}  // namespace marrowby
