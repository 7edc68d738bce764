#pragma once

#include "Quillfen/Synth/SynthFilePanels.h"

class QFileDialog;

namespace quillfen {

// Sets up a file dialog as the studio's panel: a folder chooser for opening a session, a save
// dialog with the proposed name and, for the track mix, the allowed file types.
void configureSynthFileDialog(QFileDialog& dialog, const SynthFilePanel& panel);

// The studio's open and save panels as modal file dialogs.
class SynthFileDialogs final : public SynthFilePanels {
public:
    std::optional<std::filesystem::path> run(const SynthFilePanel& panel) override;
};

} // namespace quillfen
