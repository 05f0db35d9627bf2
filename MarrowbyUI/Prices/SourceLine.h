// One line under a price: whether it was estimated, where it comes from and how old it is.
#pragma once

#include "MarrowbyCore/JSON/Date.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

namespace marrowby {

// "Estimated from Near Mint", the source's display name and "· updated 2 hours ago", each only
// when its input is there. The relative time is the long named form of the largest whole unit,
// in the application's locale, worked out when the line is made or shown again.
class SourceLine final : public QWidget {
    Q_OBJECT

public:
    SourceLine(std::optional<QString> source, std::optional<Date> observedAt, bool estimated,
               QWidget* parent = nullptr);

    // The display name of a source identifier: the known ones exactly (case-sensitive), any
    // other with each whitespace-separated word capitalised.
    [[nodiscard]] static QString sourceName(const QString& source);

    // The texts shown, in order (the source name is the one in the text colour).
    [[nodiscard]] const QStringList& parts() const { return m_parts; }
    [[nodiscard]] int sourceIndex() const { return m_sourceIndex; }

    // The clock for the relative time; tests pin it.
    void setNow(Date now);

    static constexpr qreal spacing = 6;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    std::optional<QString> m_source;
    std::optional<Date> m_observedAt;
    bool m_estimated;
    std::optional<Date> m_now;
    QFont m_font;
    QStringList m_parts;
    int m_sourceIndex = -1;
};

}  // namespace marrowby
