/*
 * Lays out a read-only line edit beside a copy button, which puts the field's whole text on the
 * clipboard whatever part of it is selected.
 */
#include "MarrowbyFeatures/Components/AddressField.h"

#include "MarrowbyUI/Components/GlassButtonStyle.h"
#include "MarrowbyUI/Theme/Theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>

namespace marrowby {

AddressField::AddressField(const QString& address, QWidget* parent)
    : QWidget(parent),
      m_field(new QLineEdit(address, this)),
      m_copy(new GlassButtonStyle(QStringLiteral("Copy Address"), this)) {
    m_field->setObjectName(QStringLiteral("address"));
    m_field->setReadOnly(true);
    m_field->setFont(Theme::mono(12, FontWeight::regular));
    // The cursor goes to the start so that an address longer than the field shows its beginning,
    // not its end.
    m_field->setCursorPosition(0);
    m_field->setAccessibleName(QStringLiteral("Address"));
    m_copy->setObjectName(QStringLiteral("copyAddress"));
    // Return stays with the dialog's own default button.
    m_copy->setAutoDefault(false);
    // The text is read from the field at the click. The button then keeps reading "Copied", as
    // nothing here sets the label back.
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_field->text());
        m_copy->setText(QStringLiteral("Copied"));
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_field, 1);
    row->addWidget(m_copy);
}

QAbstractButton* AddressField::copyButton() const {
    return m_copy;
}

}  // namespace marrowby
