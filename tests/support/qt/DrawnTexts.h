// The texts a widget draws, as it draws them: whole, or cut with an ellipsis.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QString>
#include <QTextItem>
#include <QWidget>

#include <vector>

namespace marrowby::test {

struct DrawnText {
    QString text;
    QPointF at;  // the baseline's start, in the rendered widget
};

// A paint device that keeps the text items painted on it and draws nothing. Text baked into a
// cached picture (a glow) is a picture here, and is not listed.
class TextRecorder final : public QPaintDevice {
public:
    TextRecorder(QSize size, std::vector<DrawnText>& texts) : m_engine(texts), m_size(size) {}
    [[nodiscard]] QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    [[nodiscard]] int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return m_size.width();
            case PdmHeight:
                return m_size.height();
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatioScaled:
                return int(devicePixelRatioFScale());
            default:
                return 1;
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(std::vector<DrawnText>& texts)
            : QPaintEngine(AllFeatures), m_texts(texts) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            m_texts.push_back({item.text(), painter()->combinedTransform().map(at)});
        }
        [[nodiscard]] Type type() const override { return User; }

    private:
        std::vector<DrawnText>& m_texts;
    };

    mutable Engine m_engine;
    QSize m_size;
};

// What `widget` and its children draw as text.
[[nodiscard]] inline std::vector<DrawnText> drawnTexts(QWidget& widget) {
    std::vector<DrawnText> texts;
    TextRecorder device(widget.size(), texts);
    widget.render(&device);
    return texts;
}

// A text drawn cut: it ends with the ellipsis.
[[nodiscard]] inline bool cut(const QString& text) {
    return text.endsWith(QChar(0x2026));
}

}  // namespace marrowby::test
