#pragma once

#include "Quillfen/ImageEditor/ImageEditRecipe.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace quillfen {

class ImageEditorModel;

// The tools of the editor's "Tool" picker, in their order.
inline const std::vector<QString>& imageEditorTools()
{
    static const std::vector<QString> tools{QStringLiteral("View"), QStringLiteral("Crop"), QStringLiteral("Pen"),
        QStringLiteral("Arrow"), QStringLiteral("Rectangle"), QStringLiteral("Text")};
    return tools;
}

// The drawing state of one placement of the editor: the chosen tool, the markup colour, text and size,
// the Before switch, and the drag in progress (its points normalised to the displayed image).
struct ImageEditorViewState {
    QString tool = QStringLiteral("View");
    QString text = QStringLiteral("Text");
    QColor ink = Qt::red;
    double lineWidth = 0.005;
    bool before = false;
    double zoom = 1.0;
    std::vector<ImagePoint> points;
};

// A drag over the displayed image of size `size` (in points): the change events collect points, the end
// event turns them into a crop or an annotation on the editor.
class ImageMarkupGesture {
public:
    static constexpr int maximumPenPoints = 2000;
    static constexpr double minimumCrop = 0.01;

    ImageMarkupGesture(ImageEditorViewState& state, ImageEditorModel& editor, bool expanded)
        : m_state(state)
        , m_editor(editor)
        , m_expanded(expanded)
    {
    }

    void change(QPointF start, QPointF current, QSizeF size);
    void end();

private:
    ImageEditorViewState& m_state;
    ImageEditorModel& m_editor;
    bool m_expanded;
};

// The size at which an image of `image` points is shown in a box of `box` points at `zoom`: fitted whole
// at zoom 1, finite even for an empty image.
QSizeF imageDisplaySize(QSizeF box, QSizeF image, double zoom);

} // namespace quillfen
