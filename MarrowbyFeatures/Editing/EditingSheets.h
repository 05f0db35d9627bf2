// What pages call to open the editing sheets and to show the holdings of a card.
//
// Each sheet is a window-modal dialog over the parent's window, opened with open() and deleted
// when it closes; connect to its finished() signal to learn when it has gone. A save that ends
// after the sheet closed still reaches the model (its toast too) but touches no widget.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace marrowby {

class AppModel;
class UndoManager;
struct CardSummary;
struct CollectionItem;
struct Money;

// A printing offered in a sheet: its id and the text shown for it.
struct PrintingChoice {
    std::int64_t id = 0;
    std::string label;

    bool operator==(const PrintingChoice&) const = default;
};

// The holding sheet: adds a holding of `card` when `holding` is empty, else edits or removes
// it. `printingId` is the printing to preselect; `currency` the market's default currency
// ("USD", "EUR" or "JPY"). With fewer than two choices the sheet fetches the card's printings.
// Add, edit and remove register with `undoManager` when there is one.
QDialog* openHoldingSheet(QWidget* parent, AppModel& model, const CardSummary& card,
                          std::vector<PrintingChoice> printings,
                          std::optional<std::int64_t> printingId,
                          std::optional<CollectionItem> holding, const std::string& currency,
                          UndoManager* undoManager);

// The price alert sheet for one printing of `card`. `price` is the quote the page shows (none
// without one); `printingId` the printing the page shows, else its first, else none.
QDialog* openAlertSheet(QWidget* parent, AppModel& model, const CardSummary& card,
                        std::vector<PrintingChoice> printings, std::optional<Money> price,
                        std::optional<std::int64_t> printingId);

// The "In your collection" panel for the card with `cardId`; it follows the model's holdings
// and binders and hides itself (taking no space) while the user holds no copy. `edit` is called
// with the holding whose Edit button was clicked.
QWidget* makeInYourCollectionPanel(AppModel& model, std::int64_t cardId,
                                   std::function<void(const CollectionItem&)> edit,
                                   QWidget* parent = nullptr);

}  // namespace marrowby
