// An address the user can take elsewhere: selectable in a read-only field, or copied whole.
#pragma once

#include <QWidget>

class QAbstractButton;
class QLineEdit;
class QPushButton;

namespace marrowby {

// A read-only field holding the address (select, Ctrl+C) and "Copy Address", which puts it on
// the clipboard.
class AddressField final : public QWidget {
    Q_OBJECT

public:
    explicit AddressField(const QString& address, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* field() const { return m_field; }
    [[nodiscard]] QAbstractButton* copyButton() const;

private:
    QLineEdit* m_field;
    QPushButton* m_copy;
};

}  // namespace marrowby
