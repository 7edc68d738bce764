#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;

namespace quillfen {

class VideoEditorValueSlider;

// The finishing inspectors' small labelled slider: the title and a value text the owner formats above a
// continuous mini slider. It keeps nothing of its own: the owner shows the model's value and its text
// with `show` after every change. `action` carries every position of a drag, `commit` its release (once,
// never at the start).
class EditorFineSlider final : public QWidget {
    Q_OBJECT

public:
    EditorFineSlider(const QString& title, double minimum, double maximum, const QColor& ink, double fontScale,
        QWidget* parent = nullptr);

    void show(double value, const QString& label);
    // A new range for the owner's next `show` (the level automation's time slider follows the clip).
    void setRange(double minimum, double maximum);
    VideoEditorValueSlider* slider() const { return m_slider; }
    QString label() const;

signals:
    void action(double value);
    void commit();

private:
    QLabel* m_label;
    VideoEditorValueSlider* m_slider;
    double m_value = 0;
};

} // namespace quillfen
