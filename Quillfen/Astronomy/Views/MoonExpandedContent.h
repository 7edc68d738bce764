#pragma once

#include <QWidget>

namespace quillfen {

class AppModel;

// The moon module's content in the expanded module panel: the expanded moon workspace, or the orbital
// atlas while the moon presentation asks for it (see MoonPresentation).
class MoonExpandedContent final : public QWidget {
    Q_OBJECT

public:
    MoonExpandedContent(AppModel& model, double fontScale, QWidget* parent);

    QWidget* shown() const { return m_shown; }

private:
    void rebuild();

    AppModel& m_model;
    double m_fontScale;
    QWidget* m_shown = nullptr;
};

} // namespace quillfen
