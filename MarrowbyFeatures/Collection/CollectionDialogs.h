// The collection page's two small sheets: naming a binder, and confirming a CSV import.
#pragma once

#include "MarrowbyCore/Store/Portfolio.h"
#include "MarrowbyFeatures/Editing/NightSheet.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <stop_token>
#include <string_view>
#include <variant>

class QLabel;
class QLineEdit;
class QProgressBar;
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

// What a parsed file holds; the import starts only on confirmation. While it runs the sheet shows
// its progress, and closing the sheet stops it: the collection stays as it was.
class ImportPreviewSheet final : public NightSheet {
    Q_OBJECT

public:
    ImportPreviewSheet(AppModel& model, std::shared_ptr<const CSVPreview> preview,
                       QWidget* parent = nullptr);
    // Takes a copy of the preview.
    ImportPreviewSheet(AppModel& model, const CSVPreview& preview, QWidget* parent = nullptr);

    [[nodiscard]] QPushButton* importButton() const { return m_import; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] QProgressBar* progressBar() const { return m_progress; }
    [[nodiscard]] QLabel* progressLabel() const { return m_progressText; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    // Every text of the body, one per line.
    [[nodiscard]] QString bodyText() const;
    void commit();
    void reject() override;

    // "Imported 2 holdings · 3 skipped", the counts grouped for the locale.
    [[nodiscard]] static QString toastText(int stored, int skipped, std::string_view locale);
    static constexpr int listedSkips = 8;

private:
    void showProgress(qint64 done, qint64 total);

    AppModel& m_model;
    std::shared_ptr<const CSVPreview> m_preview;
    QPushButton* m_import;
    QPushButton* m_cancel;
    QProgressBar* m_progress;
    QLabel* m_progressText;
    std::stop_source m_stop;
    bool m_busy = false;
};

// A count as the user reads it: grouped for the locale ("100,000").
[[nodiscard]] QString groupedCount(std::size_t count, std::string_view locale);

QDialog* openBinderSheetFor(QWidget* parent, AppModel& model, BinderSheet::Mode mode);
QDialog* openImportPreviewSheet(QWidget* parent, AppModel& model,
                                std::shared_ptr<const CSVPreview> preview);

}  // namespace marrowby
