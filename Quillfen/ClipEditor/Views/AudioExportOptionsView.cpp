#include "Quillfen/ClipEditor/Views/AudioExportOptionsView.h"

#include "Quillfen/ClipEditor/Views/AudioClipEditorViewSupport.h"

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

} // namespace

QString audioExportPanelFileName(QFileDialog& panel)
{
    if (auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        return name->text();
    const QStringList selected = panel.selectedFiles();
    return selected.isEmpty() ? QString() : QFileInfo(selected.front()).fileName();
}

AudioExportOptionsView::AudioExportOptionsView(QFileDialog* panel, QWidget* parent)
    : QWidget(parent)
    , m_panel(panel)
{
    setObjectName(QStringLiteral("audioExportOptions"));
    setFixedSize(360, 138);
    m_format = new QComboBox(this);
    m_format->addItems({QStringLiteral("MP3"), QStringLiteral("M4A")});
    m_quality = new QComboBox(this);
    for (const auto bitrate : MP3ExportSettings::allBitrates())
        m_quality->addItem(qs(MP3ExportSettings::title(bitrate)));
    m_channels = new QComboBox(this);
    for (const auto channel : MP3ExportSettings::allChannels())
        m_channels->addItem(text(MP3ExportSettings::title(channel).c_str()));
    const auto& bitrates = MP3ExportSettings::allBitrates();
    const auto kb192 = std::find(bitrates.begin(), bitrates.end(), MP3ExportSettings::Bitrate::kb192);
    m_quality->setCurrentIndex(kb192 == bitrates.end() ? 0 : static_cast<int>(kb192 - bitrates.begin()));
    m_channels->setCurrentIndex(1);
    const struct {
        const char* label;
        QComboBox* popUp;
        int y;
    } rows[] = {{"Format", m_format, 138 - 104 - 20}, {"Quality", m_quality, 138 - 74 - 20},
        {"Channels", m_channels, 138 - 44 - 20}};
    for (const auto& row : rows) {
        auto* label = new QLabel(text(row.label), this);
        label->setGeometry(12, row.y, 80, 20);
        row.popUp->setGeometry(100, row.y - 2, 248, 26);
        row.popUp->setAccessibleName(text(row.label));
    }
    m_note = new QLabel(text("M4A uses automatic export settings."), this);
    m_note->setGeometry(12, 138 - 12 - 18, 336, 18);
    QFont small = m_note->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_note->setFont(small);
    m_note->setEnabled(false);
    m_note->hide();
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] { formatChanged(); });
}

bool AudioExportOptionsView::isMP3() const
{
    return m_format->currentIndex() == 0;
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
    const bool mp3 = isMP3();
    m_quality->setEnabled(mp3);
    m_channels->setEnabled(mp3);
    m_note->setVisible(!mp3);
    if (!m_panel)
        return;
    const QString base = QFileInfo(audioExportPanelFileName(*m_panel)).completeBaseName();
    m_panel->setNameFilter(mp3 ? mp3Filter : m4aFilter);
    m_panel->setDefaultSuffix(mp3 ? QStringLiteral("mp3") : QStringLiteral("m4a"));
    m_panel->selectFile(base + (mp3 ? QStringLiteral(".mp3") : QStringLiteral(".m4a")));
}

void presentAudioExportPanel(
    QWidget* parent, const std::function<void(const std::string& path, std::optional<MP3ExportSettings>)>& start)
{
    QFileDialog panel(parent, text("Export Audio"));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setNameFilter(mp3Filter);
    panel.setDefaultSuffix(QStringLiteral("mp3"));
    panel.selectFile(QStringLiteral("Zentrova-Edit.mp3"));
    auto* options = new AudioExportOptionsView(&panel, &panel);
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
        grid->addWidget(options, grid->rowCount(), 0, 1, grid->columnCount());
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return;
    start(panel.selectedFiles().front().toStdString(),
        options->isMP3() ? std::optional(options->settings()) : std::nullopt);
}

} // namespace quillfen
