#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Quillfen/ClipEditor/MP3Export.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QFileDialog;
class QLabel;

namespace quillfen {

enum class AudioExportFormat { mp3, m4a, wav };

// The options strip of an audio export's save panel: the format (MP3 or M4A for the video editor's audio,
// WAV or MP3 for the clip editor's) and, for MP3, the bit rate and the channels. Switching the format
// changes the proposed file's extension and the allowed type.
class AudioExportOptionsView final : public QWidget {
    Q_OBJECT

public:
    explicit AudioExportOptionsView(QFileDialog* panel,
        std::vector<AudioExportFormat> formats = {AudioExportFormat::mp3, AudioExportFormat::m4a},
        QWidget* parent = nullptr);

    MP3ExportSettings settings() const;
    AudioExportFormat chosenFormat() const;
    bool isMP3() const { return chosenFormat() == AudioExportFormat::mp3; }
    void formatChanged();

    QComboBox* format() const { return m_format; }
    QComboBox* quality() const { return m_quality; }
    QComboBox* channels() const { return m_channels; }
    QLabel* note() const { return m_note; }

private:
    QPointer<QFileDialog> m_panel;
    std::vector<AudioExportFormat> m_formats;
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

// The clip editor's export: a save panel proposing `name` (a WAV file) with the strip offering WAV and
// MP3; when the user confirms, calls `start` with the chosen file and, for MP3, its settings.
void presentClipExportPanel(QWidget* parent, const QString& name,
    const std::function<void(const std::string& path, std::optional<MP3ExportSettings>)>& start);

// The format a confirmed export file gets: MP3 (with the strip's settings) when its name ends in ".mp3",
// WAV when it ends in ".wav", else the strip's choice.
std::optional<MP3ExportSettings> clipExportMP3Settings(const QString& path, const AudioExportOptionsView& options);

} // namespace quillfen
