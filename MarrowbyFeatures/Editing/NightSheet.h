// The frame of the editing sheets: a header with title, kana and subtitle, a scrolling body and
// a footer bar, at a fixed width on the night background with glowing corner brackets.
#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace marrowby {

class SignHeader;

// Window-modal; open it with open() and it deletes itself when it closes. Escape rejects it.
// Return presses the confirm button only: every other push button is kept from being the
// default, since a dialog would otherwise press the focused one.
class NightSheet : public QDialog {
    Q_OBJECT

public:
    // Where the header shows the subtitle: beside the title in at most two lines, the rest cut
    // (a name, a file), or under the title across the sheet, wrapped whole (a sentence that
    // explains the sheet).
    enum class Subtitle { beside, below };

    NightSheet(const QString& title, const QString& kana, const QString& subtitle, int width,
               QWidget* parent = nullptr, Subtitle subtitlePlace = Subtitle::beside);

    static constexpr int idealHeight = 640;
    static constexpr int minimumHeight = 300;
    static constexpr int maximumHeight = 760;
    static constexpr int bracketLength = 22;

    // The body's column (spacing 16) and the footer's row (spacing 10).
    [[nodiscard]] QVBoxLayout* body() const { return m_body; }
    [[nodiscard]] QHBoxLayout* footer() const { return m_footer; }
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }
    [[nodiscard]] SignHeader* header() const { return m_header; }
    [[nodiscard]] QLabel* subtitleLabel() const { return m_subtitle; }
    [[nodiscard]] int sheetWidth() const { return m_width; }

    // `confirm` becomes the default button (none when null); no other push button is one.
    // Call again after adding buttons.
    void settleButtons(QPushButton* confirm);

    // The height of header, body and footer at the sheet's width, within the bounds; the sheet
    // takes it when it shows and whenever its body's size changes.
    [[nodiscard]] int fittedHeight() const;

    // The text in at most `lines` lines of `width`, the last one cut with an ellipsis. Lines
    // that wrap are balanced: no lone word on the last one.
    [[nodiscard]] static QString cutToLines(const QString& text, const QFont& font, int width,
                                            int lines);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitToContent();

    int m_width;
    SignHeader* m_header;
    QLabel* m_subtitle;
    QScrollArea* m_scroll;
    QVBoxLayout* m_body;
    QHBoxLayout* m_footer;
    QWidget* m_headerBox = nullptr;
    QWidget* m_footerBar = nullptr;
    QWidget* m_background;
    bool m_fitQueued = false;
    int m_fitted = -1;  // the height last fitted to the content
    QWidget* m_brackets;
};

}  // namespace marrowby
