#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QComboBox;
class QSlider;
class QPushButton;
class QToolButton;

namespace quillfen {

class ImageEditorModel;
struct ImageEditorViewState;
enum class ImageRecipeField;

// A labelled slider over a Double range (no steps) with its value shown in the locale's format with two
// fraction digits. `onChange` runs for each movement by the user, `onRelease` when the user lets go.
class ImageEditorSliderRow final : public QWidget {
    Q_OBJECT

public:
    ImageEditorSliderRow(
        const QString& label, const QString& accessibleLabel, double low, double high, QWidget* parent);
    void setValue(double value);
    double value() const { return m_value; }
    QSlider* slider() const { return m_slider; }
    QLabel* valueLabel() const { return m_valueLabel; }
    std::function<void(double)> onChange;
    std::function<void()> onRelease;

private:
    double fromPosition(int position) const;
    void showValue();

    double m_low;
    double m_high;
    double m_value = 0;
    QSlider* m_slider = nullptr;
    QLabel* m_valueLabel = nullptr;
};

// The right-hand column of the workspace: transform buttons, the straighten and colour sliders, the RGB
// curves, the markup settings and the export settings. Every slider drag is one undo step.
class ImageEditorControlPanel final : public QWidget {
    Q_OBJECT

public:
    ImageEditorControlPanel(
        ImageEditorModel& editor, ImageEditorViewState& state, std::function<void()> stateChanged, QWidget* parent);

    // Shows the editor's current recipe and settings.
    void refresh();

    ImageEditorSliderRow* row(ImageRecipeField field) const;
    ImageEditorSliderRow* curvePoint(int channel, int point) const { return m_curves[channel * 5 + point]; }
    QLineEdit* textField() const { return m_text; }
    QComboBox* format() const { return m_format; }
    QLineEdit* widthField() const { return m_width; }
    ImageEditorSliderRow* qualityRow() const { return m_quality; }
    ImageEditorSliderRow* strokeRow() const { return m_stroke; }
    QToolButton* curvesDisclosure() const { return m_disclosure; }

private:
    QPushButton* button(const QString& title, std::function<void()> action);

    ImageEditorModel& m_editor;
    ImageEditorViewState& m_state;
    std::function<void()> m_stateChanged;
    std::vector<std::pair<ImageRecipeField, ImageEditorSliderRow*>> m_rows;
    std::vector<ImageEditorSliderRow*> m_curves;
    QWidget* m_curvesBox = nullptr;
    QToolButton* m_disclosure = nullptr;
    QPushButton* m_color = nullptr;
    QLineEdit* m_text = nullptr;
    ImageEditorSliderRow* m_stroke = nullptr;
    QComboBox* m_format = nullptr;
    QLineEdit* m_width = nullptr;
    ImageEditorSliderRow* m_quality = nullptr;
};

} // namespace quillfen
