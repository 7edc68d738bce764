/*
 * Builds the save panels for audio exports and turns the user's choices into a path plus optional
 * MP3 settings. addOptions() prepares a QFileDialog and adds an AudioExportOptionsView to it;
 * while the dialog runs, a format switch reaches formatChanged(), which rewrites the panel's
 * filter, suffix and file name. After confirmation the present functions read the strip and call
 * `start` once; a cancelled panel calls nothing. An empty optional stands for any format other
 * than MP3.
 */
#include "Quillfen/ClipEditor/Views/AudioExportOptionsView.h"

#include "Quillfen/ClipEditor/Views/AudioClipEditorViewSupport.h"
#include "Quillfen/Foundation/SettingsFolders.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace quillfen {

using namespace clipeditorviews;

namespace {

const QString mp3Filter = QStringLiteral("MP3 audio (*.mp3)");
const QString m4aFilter = QStringLiteral("MPEG-4 audio (*.m4a)");
const QString wavFilter = QStringLiteral("WAV audio (*.wav)");

QString formatTitle(AudioExportFormat format)
{
    switch (format) {
    case AudioExportFormat::mp3:
        return QStringLiteral("MP3");
    case AudioExportFormat::m4a:
        return QStringLiteral("M4A");
    case AudioExportFormat::wav:
        return QStringLiteral("WAV");
    }
    return {};
}

QString filterOf(AudioExportFormat format)
{
    switch (format) {
    case AudioExportFormat::mp3:
        return mp3Filter;
    case AudioExportFormat::m4a:
        return m4aFilter;
    case AudioExportFormat::wav:
        return wavFilter;
    }
    return {};
}

QString suffixOf(AudioExportFormat format)
{
    // The title doubles as the extension ("MP3" becomes "mp3"), so changing a title also changes
    // the names of exported files.
    return formatTitle(format).toLower();
}

// A save panel for an audio export with the options strip below its controls.
AudioExportOptionsView* addOptions(QFileDialog& panel, std::vector<AudioExportFormat> formats, const QString& name)
{
    // The strip needs Qt's own widget dialog: it is placed in that dialog's grid layout, which a
    // native system panel does not offer.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    // The first format sets the panel's initial state, so `formats` must not be empty, and these
    // reads must come before the vector is moved into the strip.
    panel.setNameFilter(filterOf(formats.front()));
    panel.setDefaultSuffix(suffixOf(formats.front()));
    panel.setDirectory(QString::fromStdString(userDocumentsFolder()));
    // The name has to be selected before the strip is made, because the strip's constructor runs
    // formatChanged(), which reads the name back from the panel.
    panel.selectFile(name);
    auto* options = new AudioExportOptionsView(&panel, std::move(formats), &panel);
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
        grid->addWidget(options, grid->rowCount(), 0, 1, grid->columnCount());
    return options;
}

} // namespace

QString audioExportPanelFileName(QFileDialog& panel)
{
    // Qt's widget dialog gives its name field this object name. Reading the field directly returns
    // what the user is typing now; the selected files are only the fallback, with an empty string
    // when there are none.
    if (auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        return name->text();
    const QStringList selected = panel.selectedFiles();
    return selected.isEmpty() ? QString() : QFileInfo(selected.front()).fileName();
}

AudioExportOptionsView::AudioExportOptionsView(
    QFileDialog* panel, std::vector<AudioExportFormat> formats, QWidget* parent)
    : QWidget(parent)
    , m_panel(panel)
    , m_formats(std::move(formats))
{
    setObjectName(QStringLiteral("audioExportOptions"));
    setFixedSize(360, 138);
    m_format = new QComboBox(this);
    for (const AudioExportFormat format : m_formats)
        m_format->addItem(formatTitle(format));
    m_quality = new QComboBox(this);
    for (const auto bitrate : MP3ExportSettings::allBitrates())
        m_quality->addItem(qs(MP3ExportSettings::title(bitrate)));
    m_channels = new QComboBox(this);
    for (const auto channel : MP3ExportSettings::allChannels())
        m_channels->addItem(text(MP3ExportSettings::title(channel).c_str()));
    const auto& bitrates = MP3ExportSettings::allBitrates();
    // Preselects 192 kb by searching for its position, so reordering the list does not change the
    // default; if it is missing, the first entry is used.
    const auto kb192 = std::find(bitrates.begin(), bitrates.end(), MP3ExportSettings::Bitrate::kb192);
    m_quality->setCurrentIndex(kb192 == bitrates.end() ? 0 : static_cast<int>(kb192 - bitrates.begin()));
    m_channels->setCurrentIndex(1);
    // The y values count from the bottom of the 138-pixel strip: 138 - 104 - 20 = 14, then 44 and
    // 74, which puts the rows 30 pixels apart.
    const struct {
        const char* label;
        QComboBox* popUp;
        int y;
    } rows[] = {{"Format", m_format, 138 - 104 - 20}, {"Quality", m_quality, 138 - 74 - 20},
        {"Channels", m_channels, 138 - 44 - 20}};
    for (const auto& row : rows) {
        auto* label = new QLabel(text(row.label), this);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(12, row.y, 80, 20);
        // Starting 2 pixels higher and being 6 taller centres the box on its label: the first
        // label spans 14 to 34 and its box 12 to 38.
        row.popUp->setGeometry(100, row.y - 2, 248, 26);
        row.popUp->setAccessibleName(text(row.label));
    }
    m_note = new QLabel(text("M4A uses automatic export settings."), this);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setGeometry(12, 138 - 12 - 18, 336, 18);
    QFont small = m_note->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_note->setFont(small);
    m_note->setEnabled(false);
    m_note->hide();
    // Connected after the boxes are filled, so adding items does not trigger it. The direct call
    // that follows sets the initial state and needs m_quality, m_channels and m_note to exist.
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] { formatChanged(); });
    formatChanged();
}

AudioExportFormat AudioExportOptionsView::chosenFormat() const
{
    // A combo box without a current item reports -1, which is read as the first entry here and in
    // settings(). With no formats at all, at() throws.
    return m_formats.at(static_cast<std::size_t>(std::max(m_format->currentIndex(), 0)));
}

MP3ExportSettings AudioExportOptionsView::settings() const
{
    MP3ExportSettings settings;
    settings.bitrate
        = MP3ExportSettings::allBitrates().at(static_cast<std::size_t>(std::max(m_quality->currentIndex(), 0)));
    settings.channels
        = MP3ExportSettings::allChannels().at(static_cast<std::size_t>(std::max(m_channels->currentIndex(), 0)));
    return settings;
}

void AudioExportOptionsView::formatChanged()
{
    const AudioExportFormat format = chosenFormat();
    const bool mp3 = format == AudioExportFormat::mp3;
    m_quality->setEnabled(mp3);
    m_channels->setEnabled(mp3);
    m_note->setVisible(format == AudioExportFormat::m4a);
    // The guarded pointer is null when no panel was given or the panel is gone; the strip's own
    // controls have been updated by then.
    if (!m_panel)
        return;
    const QString name = audioExportPanelFileName(*m_panel);
    if (name.isEmpty())
        return;
    // Only the last extension is dropped, so "take.1.wav" becomes "take.1.mp3" when the user
    // switches to MP3.
    const QString base = QFileInfo(name).completeBaseName();
    m_panel->setNameFilter(filterOf(format));
    m_panel->setDefaultSuffix(suffixOf(format));
    m_panel->selectFile(base + QStringLiteral(".") + suffixOf(format));
}

void presentAudioExportPanel(
    QWidget* parent, const std::function<void(const std::string& path, std::optional<MP3ExportSettings>)>& start)
{
    QFileDialog panel(parent, text("Export Audio"));
    AudioExportOptionsView* options
        = addOptions(panel, {AudioExportFormat::mp3, AudioExportFormat::m4a}, QStringLiteral("Zentrova-Edit.mp3"));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return;
    // The strip is a child of the panel, which lives on this stack frame, so its choices can still
    // be read after exec() returns.
    start(panel.selectedFiles().front().toStdString(),
        options->isMP3() ? std::optional(options->settings()) : std::nullopt);
}

void presentClipExportPanel(QWidget* parent, const QString& name,
    const std::function<void(const std::string& path, std::optional<MP3ExportSettings>)>& start)
{
    QFileDialog panel(parent, text("Export"));
    AudioExportOptionsView* options = addOptions(panel, {AudioExportFormat::wav, AudioExportFormat::mp3}, name);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return;
    const QString path = panel.selectedFiles().front();
    start(path.toStdString(), clipExportMP3Settings(path, *options));
}

std::optional<MP3ExportSettings> clipExportMP3Settings(const QString& path, const AudioExportOptionsView& options)
{
    // Lower-casing makes "Take.MP3" count as MP3. A typed "take.wav" gives no MP3 settings even
    // while the strip says MP3, and "take.ogg" follows the strip.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool mp3 = suffix == QStringLiteral("mp3") || (suffix != QStringLiteral("wav") && options.isMP3());
    return mp3 ? std::optional(options.settings()) : std::nullopt;
}

} // namespace quillfen
