#pragma once

#include <QColor>
#include <QFont>
#include <QSlider>
#include <QWidget>

class QLabel;

namespace quillfen {

// A continuous slider over a range of doubles for the media editor's inspector. A press puts the value
// under the pointer at once and a drag follows it; each position is announced through `dragged`, and
// the release through `dragEnded`, which ends the edit's undo step. An arrow key is a step of its own
// (one `dragged`, one `dragEnded`). The owner shows the model's value with `showValue`, which leaves a
// slider in the user's hand alone. Main thread only.
class VideoEditorValueSlider final : public QSlider {
    Q_OBJECT

public:
    VideoEditorValueSlider(Qt::Orientation orientation, double minimum, double maximum, QWidget* parent = nullptr);

    double doubleValue() const;
    void showValue(double value);
    double minimumValue() const { return m_minimum; }
    double maximumValue() const { return m_maximum; }
    // A new range; the position is kept until the next `showValue`.
    void setBounds(double minimum, double maximum)
    {
        m_minimum = minimum;
        m_maximum = maximum;
    }

signals:
    void dragged(double value);
    void dragEnded();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int positionValue(QPointF point) const;
    void moveTo(int steps);

    double m_minimum;
    double m_maximum;
};

// The inspector's labelled slider: a row of the title and the value with two decimals above a continuous mini
// slider. `changed` carries every new position of a drag, `ended` its end.
class VideoEditorAdjustmentBlock final : public QWidget {
    Q_OBJECT

public:
    VideoEditorAdjustmentBlock(const QString& title, double minimum, double maximum, const QFont& rowFont,
        const QColor& rowColour, QWidget* parent = nullptr);

    void setValue(double value);
    VideoEditorValueSlider* slider() const { return m_slider; }
    QString valueText() const;

    // Two decimals in the locale's form ("2,25" under French), a sign only when negative.
    static QString formatted(double value);

signals:
    void changed(double value);
    void ended();

private:
    QLabel* m_value;
    VideoEditorValueSlider* m_slider;
};

} // namespace quillfen
