/*
 * Whatever a QPainter draws on a RecordingPaintDevice reaches the RecordingPaintEngine that the
 * device owns. Its draw overrides turn a primitive into a QPainterPath and hand it to record(),
 * which appends a PaintOperation. Integer overloads convert and forward to the floating-point
 * ones, so a call is recorded once. The list keeps drawing order and is not cleared by begin(), so
 * several painters on one device add to the same list.
 */
#pragma once

// A paint device that keeps every drawing call made on it (what was drawn, with the pen and brush of
// the moment) instead of pixels, for the visualizer's drawing tests.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <vector>

namespace quillfen::visualizertesting {

struct PaintOperation {
    enum class Kind { path, rects, polygon, ellipse };
    Kind kind = Kind::path;
    QPainterPath path; // the outline of every kind, in device coordinates
    // These stay as the caller passed them, before the painter's transform, unlike path: after
    // translate(10, 0), a rectangle at x = 0 has path bounds at x = 10 and still x = 0 here.
    std::vector<QRectF> rects; // rects only
    QPen pen;
    QBrush brush;

    // An operation with both a pen and a brush is neither a stroke nor a fill, so a test that
    // filters by these two does not see it.
    bool isStroke() const { return pen.style() != Qt::NoPen && brush.style() == Qt::NoBrush; }
    bool isFill() const { return pen.style() == Qt::NoPen && brush.style() != Qt::NoBrush; }
    QRectF bounds() const { return path.boundingRect(); }
    // The colour of the fill or the stroke (the first stop of a gradient).
    QColor color() const;
};

class RecordingPaintEngine final : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating gradients or transforms itself.
    // Primitives therefore arrive in logical coordinates, and record() applies the transform
    // exactly once.
    RecordingPaintEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    std::vector<PaintOperation> operations;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Nothing is tracked here because record() reads the pen, brush and transform from the painter
    // at the moment of the call.
    void updateState(const QPaintEngineState&) override { }
    void drawPath(const QPainterPath& path) override { record(PaintOperation::Kind::path, path); }
    void drawRects(const QRectF* rects, int count) override
    {
        QPainterPath path;
        for (int i = 0; i < count; ++i) {
            path.addRect(rects[i]);
        }
        record(PaintOperation::Kind::rects, path).rects.assign(rects, rects + count);
    }
    void drawRects(const QRect* rects, int count) override
    {
        std::vector<QRectF> converted(rects, rects + count);
        drawRects(converted.data(), count);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        QPainterPath path;
        QPolygonF polygon;
        for (int i = 0; i < count; ++i) {
            polygon << points[i];
        }
        path.addPolygon(polygon);
        path.closeSubpath();
        record(PaintOperation::Kind::polygon, path);
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        std::vector<QPointF> converted(points, points + count);
        drawPolygon(converted.data(), count, mode);
    }
    void drawEllipse(const QRectF& rect) override
    {
        QPainterPath path;
        path.addEllipse(rect);
        record(PaintOperation::Kind::ellipse, path);
    }
    void drawEllipse(const QRect& rect) override { drawEllipse(QRectF(rect)); }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    Type type() const override { return QPaintEngine::User; }

private:
    // Needs an active painter, as it reads painter(). The returned reference lets drawRects() add
    // its rectangles, and holds only until the next operation is appended, which may move the
    // vector's storage.
    PaintOperation& record(PaintOperation::Kind kind, const QPainterPath& path)
    {
        PaintOperation operation;
        operation.kind = kind;
        operation.path = painter()->transform().map(path);
        operation.pen = painter()->pen();
        operation.brush = painter()->brush();
        operations.push_back(std::move(operation));
        return operations.back();
    }
};

class RecordingPaintDevice final : public QPaintDevice {
public:
    RecordingPaintDevice(int width, int height)
        : m_width(width)
        , m_height(height)
    {
    }

    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<PaintOperation>& operations() const { return m_engine.operations; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        // At 72 dots per inch one point equals one pixel, so sizes given in points do not depend
        // on the screen of the machine.
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    int m_width;
    int m_height;
    // Mutable because paintEngine() is const in Qt's interface but must return a non-const engine.
    mutable RecordingPaintEngine m_engine;
};

inline QColor PaintOperation::color() const
{
    // An operation with both pen and brush reports its brush, since isStroke() is false for it.
    const QBrush& source = isStroke() ? pen.brush() : brush;
    if (const QGradient* gradient = source.gradient(); gradient != nullptr && !gradient->stops().isEmpty()) {
        return gradient->stops().front().second;
    }
    return source.color();
}

} // namespace quillfen::visualizertesting
