// The media editor's export control and its export flow.

#include "Quillfen/VideoEditor/Views/VideoEditorExportControl.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/Views/AudioExportOptionsView.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Foundation/SettingsFolders.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QToolButton>

#include <array>

namespace quillfen {

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("VideoEditorExportControl", text);
}

// The order of the menu items. `follow` titles the items by their index in this array, so items
// must be added in this order and nothing else may be put between them.
constexpr std::array menuResolutions{VideoEditorExportResolution::uhd8K, VideoEditorExportResolution::uhd4K,
    VideoEditorExportResolution::fullHD, VideoEditorExportResolution::hd};

// Decides both the control's form and which panel an export opens, so the two agree. A project
// without video clips counts as sound even outside audio mode.
bool exportsMovie(const VideoEditorModel& editor)
{
    return !editor.isAudioMode.peek() && !editor.videoClips().empty();
}

} // namespace

QString videoEditorExportResolutionName(VideoEditorExportResolution resolution)
{
    switch (resolution) {
    case VideoEditorExportResolution::uhd8K:
        return localized("8K (HEVC)");
    case VideoEditorExportResolution::uhd4K:
        return localized("4K");
    case VideoEditorExportResolution::fullHD:
        return localized("1080p");
    case VideoEditorExportResolution::hd:
        return localized("720p");
    }
    // Reached only by a value outside the enumerators, which gets an empty name.
    return {};
}

QString videoEditorExportResolutionTitle(VideoEditorExportResolution resolution, VideoEditorRenderSize size)
{
    // Whole numbers as the user's locale writes them, without grouping ("1920", not "1,920").
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // All three values are filled in by one call, so a percent sign inside a translated name is
    // not taken for a placeholder.
    return localized("MP4 \u00b7 %1 \u00b7 %2 \u00d7 %3")
        .arg(videoEditorExportResolutionName(resolution), locale.toString(size.width), locale.toString(size.height));
}

void exportVideoEditorProject(
    VideoEditorModel& editor, QWidget* parent, std::optional<VideoEditorExportResolution> resolution, bool soundOnly)
{
    if (soundOnly || !exportsMovie(editor)) {
        // A resolution passed by the caller is not used on this path. The callback holds the
        // editor by reference, so the editor must still exist whenever the panel calls it.
        presentAudioExportPanel(parent, [&editor](const std::string& path, std::optional<MP3ExportSettings> mp3) {
            editor.exportProject(path, VideoEditorExportResolution::fullHD, true, std::move(mp3));
        });
        return;
    }
    QFileDialog panel(parent, localized("Export"));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setNameFilter(localized("MPEG-4 movie (*.mp4)"));
    // A name typed without an extension gets this one: "holiday" becomes "holiday.mp4".
    panel.setDefaultSuffix(QStringLiteral("mp4"));
    panel.setDirectory(QString::fromStdString(userDocumentsFolder()));
    panel.selectFile(QStringLiteral("Zentrova-Edit.mp4"));
    // `exec` runs its own event loop until the panel closes, so the editor's state can change
    // during this call.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return;
    // Audio mode may have been switched on while the panel was open.
    editor.exportProject(panel.selectedFiles().front().toStdString(),
        resolution.value_or(VideoEditorExportResolution::fullHD), editor.isAudioMode.peek());
}

// The font scale is read once, so the control keeps the size that applied when it was built.
VideoEditorExportControl::VideoEditorExportControl(AppModel& model, QWidget* parent)
    : VideoEditorExportControl(model.videoEditor(), scale(model.appFontSize.peek()), parent)
{
}

VideoEditorExportControl::VideoEditorExportControl(VideoEditorModel& editor, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
{
    setObjectName(QStringLiteral("exportControl"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("exportButton"));
    m_button->setAutoRaise(true);
    m_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_button->setText(
        systemSymbolGlyph(QStringLiteral("square.and.arrow.up")) + QLatin1Char(' ') + localized("Export"));
    QFont font = QApplication::font();
    font.setPointSizeF(appScaledPointSize(QApplication::font().pointSizeF(), fontScale));
    m_button->setFont(font);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(m_button);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("exportResolutionMenu"));
    for (const VideoEditorExportResolution resolution : menuResolutions) {
        // The title stays empty until `follow` runs at the end of the constructor, because it
        // depends on the project's frame shape.
        QAction* item = m_menu->addAction(QString());
        item->setData(
            QString::fromUtf8(rawValue(resolution).data(), static_cast<qsizetype>(rawValue(resolution).size())));
        connect(item, &QAction::triggered, this,
            [this, resolution] { exportVideoEditorProject(m_editor, this, resolution); });
    }
    // In the menu form the items start the export, so a click on the button itself must not start
    // a second one.
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (!showsMenu())
            exportVideoEditorProject(m_editor, this, std::nullopt);
    });

    // Clips and audio mode choose the form, the exporting and rebuilding flags decide whether it
    // is enabled, and the crop aspect changes the sizes in the titles.
    const auto followNow = [this] { follow(); };
    m_editor.clips.observe(this, followNow);
    m_editor.isAudioMode.observe(this, followNow);
    m_editor.isExporting.observe(this, followNow);
    m_editor.isRebuilding.observe(this, followNow);
    m_editor.cropAspect.observe(this, followNow);
    follow();
}

VideoEditorExportControl::~VideoEditorExportControl() = default;

// The attached menu is itself the record of the form; `follow` attaches and detaches it, and no
// separate flag can disagree.
bool VideoEditorExportControl::showsMenu() const
{
    return m_button->menu() != nullptr;
}

void VideoEditorExportControl::follow()
{
    const bool busy = m_editor.isExporting.peek() || m_editor.isRebuilding.peek();
    if (exportsMovie(m_editor)) {
        const QList<QAction*> items = m_menu->actions();
        for (std::size_t i = 0; i < menuResolutions.size(); ++i)
            items[static_cast<qsizetype>(i)]->setText(videoEditorExportResolutionTitle(
                menuResolutions[i], renderSize(m_editor.cropAspect.peek(), menuResolutions[i])));
        // A tool button does not take ownership of its menu, so the same menu can be detached
        // below and attached again later.
        m_button->setMenu(m_menu);
        // The menu opens on the press, without an arrow or a delay.
        m_button->setPopupMode(QToolButton::InstantPopup);
        m_button->setEnabled(!busy);
    } else {
        m_button->setMenu(nullptr);
        m_button->setPopupMode(QToolButton::DelayedPopup);
        // The menu form needs no such test, since it already requires a video clip; here a project
        // may have only sound or nothing at all.
        m_button->setEnabled(!busy && m_editor.hasClips());
    }
}

} // namespace quillfen
