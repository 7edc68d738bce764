#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Quillfen/ClipEditor/MP3Export.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QFileDialog;
class QLabel;

namespace quillfen {

// The options strip of the audio export's save panel: the format (MP3 or M4A) and, for MP3, the bit rate
// and the channels. Switching the format changes the proposed file's extension and the allowed type.
class AudioExportOptionsView final : public QWidget {
    Q_OBJECT

public:
    explicit AudioExportOptionsView(QFileDialog* panel, QWidget* parent = nullptr);

    MP3ExportSettings settings() const;
    bool isMP3() const;
    void formatChanged();

    QComboBox* format() const { return m_format; }
    QComboBox* quality() const { return m_quality; }
    QComboBox* channels() const { return m_channels; }
    QLabel* note() const { return m_note; }

private:
    QPointer<QFileDialog> m_panel;
    QComboBox* m_format = nullptr;
    QComboBox* m_quality = nullptr;
    QComboBox* m_channels = nullptr;
    QLabel* m_note = nullptr;
};

// The file name typed in a save panel, or proposed by it.
QString audioExportPanelFileName(QFileDialog& panel);

// Shows the "Export Audio" save panel with the options strip and, when the user confirms, calls `start`
// with the chosen file and the MP3 settings (none for M4A).
void presentAudioExportPanel(
    QWidget* parent, const std::function<void(const std::string& path, std::optional<MP3ExportSettings>)>& start);

} // namespace quillfen
