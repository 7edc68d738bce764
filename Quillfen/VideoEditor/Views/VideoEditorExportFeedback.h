#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace quillfen {

class AppModel;
class VideoEditorModel;

// The media editor's one-line status banner: the editor's message, else the last export's result, cut
// to one line (compact, the card's form) or three (full, the workbench's) with the whole message as
// its tooltip; once an export has written a file, the file's name (full form only) and "Show in file
// manager", which shows the file selected in the desktop's file manager (or, where none can, says in
// the editor's message where the file is). Takes no space while the
// editor has neither message. Main thread only.
class VideoEditorExportFeedback final : public QWidget {
    Q_OBJECT

public:
    // Shows files selected in a file manager; calls `notShown` when none could.
    using Reveal = std::function<void(const std::vector<std::filesystem::path>&, std::function<void()> notShown)>;

    VideoEditorExportFeedback(AppModel& model, bool compact, QWidget* parent = nullptr);
    VideoEditorExportFeedback(
        VideoEditorModel& editor, bool compact, double fontScale, Reveal reveal, QWidget* parent = nullptr);
    ~VideoEditorExportFeedback() override;

    QLabel* messageLabel() const { return m_message; }
    QLabel* fileLabel() const { return m_file; }
    QAbstractButton* revealButton() const { return m_reveal; }
    // The message as it stands, before it is cut to the banner's lines.
    const QString& message() const { return m_fullMessage; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void fitText();

    VideoEditorModel& m_editor;
    bool m_compact;
    Reveal m_revealFiles;
    QString m_fullMessage;
    QString m_fullFileName;
    QLabel* m_message = nullptr;
    QLabel* m_file = nullptr;
    QWidget* m_spacer = nullptr;
    QAbstractButton* m_reveal = nullptr;
};

} // namespace quillfen
