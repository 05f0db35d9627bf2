// The collection page's two small sheets: naming a binder, and confirming a CSV import.
#pragma once

#include "MarrowbyCore/Store/Portfolio.h"
#include "MarrowbyFeatures/Editing/NightSheet.h"

#include <optional>

class QLineEdit;
class QPushButton;

namespace marrowby {

class AppModel;
struct CSVPreview;

// Creates a binder (and selects it) or renames one. The confirm button stays off while the
// name would be empty after trimming, line breaks included, as the model trims them too.
class BinderSheet final : public NightSheet {
    Q_OBJECT

public:
    // No binder: a new one.
    BinderSheet(AppModel& model, std::optional<Portfolio> binder, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* nameField() const { return m_name; }
    [[nodiscard]] QPushButton* confirmButton() const { return m_confirm; }
    [[nodiscard]] static bool acceptsName(const QString& name);
    void save();

private:
    AppModel& m_model;
    std::optional<Portfolio> m_binder;
    QLineEdit* m_name;
    QPushButton* m_confirm;
};

// What a parsed file holds; the import starts only on confirmation and goes on after a close.
class ImportPreviewSheet final : public NightSheet {
    Q_OBJECT

public:
    ImportPreviewSheet(AppModel& model, const CSVPreview& preview, QWidget* parent = nullptr);

    [[nodiscard]] QPushButton* importButton() const { return m_import; }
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
    bool m_busy = false;
};

QDialog* openBinderSheetFor(QWidget* parent, AppModel& model, std::optional<Portfolio> binder);
QDialog* openImportPreviewSheet(QWidget* parent, AppModel& model, const CSVPreview& preview);

}  // namespace marrowby
