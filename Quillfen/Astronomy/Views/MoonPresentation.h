#pragma once

#include <QObject>

namespace quillfen {

class AppModel;

// Until the dashboard has a Dera Dovodov panel, the orbital atlas shows in the expanded module panel:
// the moon card's Dera Dovodov button expands the moon module with the atlas in place of the expanded
// moon workspace, and the atlas's exit returns to the workspace. This switch says which of the two
// the expanded moon content shows. Main thread only.
class MoonPresentation final : public QObject {
    Q_OBJECT

public:
    static MoonPresentation& shared();

    bool showsOrbitalAtlas() const { return m_showsOrbitalAtlas; }
    void setShowsOrbitalAtlas(bool shows);

signals:
    void changed();

private:
    bool m_showsOrbitalAtlas = false;
};

// The moon card's Dera Dovodov action.
void showOrbitalAtlas(AppModel& model);

} // namespace quillfen
