// The collection page's two small sheets: naming a binder, and confirming a CSV import.
#pragma once

#include "MarrowbyCore/Store/Portfolio.h"
#include "MarrowbyFeatures/Editing/NightSheet.h"

#include <QString>

#include <memory>
#include <variant>

class QLineEdit;
class QPushButton;

namespace marrowby {

class AppModel;
struct CSVPreview;

// What the binder sheet is opened for: naming a new binder, or renaming one.
class BinderSheetMode {
public:
    [[nodiscard]] static BinderSheetMode create() { return BinderSheetMode(Create{}); }
    [[nodiscard]] static BinderSheetMode rename(Portfolio binder) {
        return BinderSheetMode(std::move(binder));
    }

    // "new", or "r:" and the binder's id.
    [[nodiscard]] QString id() const;
    // The binder to rename; null for a new one.
    [[nodiscard]] const Portfolio* binder() const { return std::get_if<Portfolio>(&m_case); }

    bool operator==(const BinderSheetMode&) const = default;

private:
    struct Create {
        bool operator==(const Create&) const = default;
    };
    explicit BinderSheetMode(std::variant<Create, Portfolio> mode) : m_case(std::move(mode)) {}

    std::variant<Create, Portfolio> m_case;
};

// Creates a binder (and selects it) or renames one. The confirm button stays off while the
// name would be empty after trimming, line breaks included, as the model trims them too.
class BinderSheet final : public NightSheet {
    Q_OBJECT

public:
    using Mode = BinderSheetMode;

    BinderSheet(AppModel& model, Mode mode, QWidget* parent = nullptr);

    [[nodiscard]] const Mode& mode() const { return m_mode; }
    [[nodiscard]] QLineEdit* nameField() const { return m_name; }
    [[nodiscard]] QPushButton* confirmButton() const { return m_confirm; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] static bool acceptsName(const QString& name);
    void save();

private:
    AppModel& m_model;
    Mode m_mode;
    QLineEdit* m_name;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

// What a parsed file holds; the import starts only on confirmation and goes on after a close.
class ImportPreviewSheet final : public NightSheet {
    Q_OBJECT

public:
    ImportPreviewSheet(AppModel& model, const CSVPreview& preview, QWidget* parent = nullptr);

    [[nodiscard]] QPushButton* importButton() const { return m_import; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    // Every text of the body, one per line.
    [[nodiscard]] QString bodyText() const;
    void commit();

    // "Imported 2 holdings · 3 skipped"
    [[nodiscard]] static QString toastText(int stored, int skipped);
    static constexpr int listedSkips = 8;

private:
    AppModel& m_model;
    std::shared_ptr<const struct ImportPayload> m_payload;
    QPushButton* m_import;
    QPushButton* m_cancel;
    bool m_busy = false;
};

QDialog* openBinderSheetFor(QWidget* parent, AppModel& model, BinderSheet::Mode mode);
QDialog* openImportPreviewSheet(QWidget* parent, AppModel& model, const CSVPreview& preview);

}  // namespace marrowby
