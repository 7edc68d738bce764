/*
 * Builds the editor's settings column: project name, statistics, frame rate, caption settings and
 * the settings of the selected clip. build makes the widgets with the colours and text sizes of
 * the moment and ends with refresh. Changes in the editor or the workbench state call refresh,
 * which writes new values into the existing widgets, while a change of appearance calls build
 * again. refresh also compares a short summary of the selection, the SelectionShape, with the one
 * last built, and replaces the selection's settings only when the two differ.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorInspector.h"
#include "Quillfen/Foundation/Formatting.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/VideoEditor/Project/VideoEditorModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorCaptionInspector.h"
#include "Quillfen/VideoEditor/Views/VideoEditorClipInspector.h"
#include "Quillfen/VideoEditor/Views/VideoEditorDurationText.h"
#include "Quillfen/VideoEditor/Views/VideoEditorInspectorStyle.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTextInspector.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbenchState.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

namespace quillfen {

namespace style = videoeditorinspector;

namespace {

// The combo box lists the rates in this order. Each item carries its enum value as data, so the
// order can change without affecting which rate is set.
constexpr VideoEditorFrameRate frameRates[]
    = {VideoEditorFrameRate::fps23976, VideoEditorFrameRate::fps24, VideoEditorFrameRate::fps25,
        VideoEditorFrameRate::fps2997, VideoEditorFrameRate::fps30, VideoEditorFrameRate::fps50,
        VideoEditorFrameRate::fps5994, VideoEditorFrameRate::fps60, VideoEditorFrameRate::fps120};

QString clipsText(std::size_t count)
{
    return formatCount(static_cast<std::int64_t>(count), style::text("%1 clip"), style::text("%1 clips"));
}

} // namespace

VideoEditorInspector::VideoEditorInspector(AppModel& model, VideoEditorWorkbenchState& state, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_state(state)
{
    setObjectName(QStringLiteral("videoEditorInspector"));
    // This outer layout stays for the widget's lifetime; each build puts a new content widget into
    // it.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    build();

    VideoEditorModel& editor = model.videoEditor();
    // One handler serves all these values, because refresh reads every one of them anew whichever
    // changed.
    const auto follow = [this] { refresh(); };
    for (const ObservableBase* value :
        std::initializer_list<const ObservableBase*>{&editor.clips, &editor.textClips, &editor.tracks,
            &editor.isAudioMode, &editor.selectionKind, &editor.selectedClipID, &editor.selectedTextClipID,
            &editor.duration, &editor.previewScale, &editor.previewOffset, &editor.frameRate, &editor.projectName})
        value->observe(this, follow);
    connect(&state, &VideoEditorWorkbenchState::changed, this, follow);
    // Colours and text sizes are fixed when the column is made: a change of appearance makes it anew.
    const auto remake = [this] { build(); };
    for (const ObservableBase* value : std::initializer_list<const ObservableBase*>{
             &model.usesDarkDesktopAppearance, &model.halvaneThemeColor, &model.appFontSize})
        value->observe(this, remake);
}

void VideoEditorInspector::build()
{
    // The old column disappears at once but is deleted later, so that a signal sent by one of its
    // widgets can finish first.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // These refer to children of the old column and must be dropped before anything reads them.
    // With m_shape empty, the refresh at the end makes the selection's settings again and
    // announces them as newly shown.
    m_statisticRows.clear();
    m_videoOnly.clear();
    m_shape.reset();
    m_selection = nullptr;
    m_clipInspector = nullptr;
    m_textInspector = nullptr;
    m_placeholder = nullptr;

    const DesktopDashboardPalette& palette
        = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
    const QColor ink = style::withOpacity(palette.ink, 1);
    const double scale = quillfen::scale(m_model.appFontSize.peek());
    VideoEditorModel& editor = m_model.videoEditor();

    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    m_nameRow = nameRow;
    QFont projectFont = style::font(9, QFont::Bold, scale);
    projectFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_nameLabel = style::label(style::text("PROJECT"), projectFont, style::withOpacity(ink, 0.42));
    nameRow->addWidget(m_nameLabel);
    m_projectName = new QLineEdit(m_content);
    m_projectName->setObjectName(QStringLiteral("projectName"));
    m_projectName->setPlaceholderText(style::text("Project name"));
    m_projectName->setAccessibleName(style::text("Video project name"));
    m_projectName->setFrame(false);
    m_projectName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_projectName->setFont(style::font(10, QFont::DemiBold, scale));
    m_projectName->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }").arg(ink.name()));
    m_projectName->setText(QString::fromStdString(editor.projectName.peek()));
    // The filter passes the field's focus on to the workbench state through setProjectNameFocused.
    m_projectName->installEventFilter(this);
    // Every keystroke names the project; the model keeps the first 80 characters and saves soon after.
    connect(m_projectName, &QLineEdit::textEdited, this, [this](const QString& name) {
        m_model.videoEditor().renameProject(name.toStdString());
        // A name past the limit leaves the model as it was: the field goes back to what it keeps.
        const QString kept = QString::fromStdString(m_model.videoEditor().projectName.peek());
        // setText does not emit textEdited, so putting the kept name back does not run this
        // handler again.
        if (m_projectName->text() != kept)
            m_projectName->setText(kept);
    });
    nameRow->addWidget(m_projectName, 1);
    column->addLayout(nameRow);
    // A narrow column puts the name under its label rather than cutting it.
    m_content->installEventFilter(this);

    const QFont statisticFont = style::font(8, QFont::Bold, scale, true);
    const QColor statisticInk = style::withOpacity(ink, 0.48);
    // Makes a row with the label on the left and an empty value on the right, which refresh fills
    // in. The row is filed under its label as written here, the key by which refresh and statistic
    // find it; a videoOnly row also joins the widgets hidden in audio mode.
    const auto statisticRow = [&](const char* label, bool videoOnly) {
        auto* row = new QWidget(m_content);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(style::label(QString::fromLatin1(label), statisticFont, statisticInk));
        line->addStretch();
        auto* value = style::label(QString(), statisticFont, statisticInk);
        value->setObjectName(QStringLiteral("statisticValue"));
        line->addWidget(value);
        column->addWidget(row);
        m_statisticRows[QString::fromLatin1(label)] = row;
        if (videoOnly)
            m_videoOnly.push_back(row);
    };
    statisticRow("VIDEO", true);
    statisticRow("AUDIO", false);
    statisticRow("TEXT", true);
    statisticRow("TRACKS", false);
    statisticRow("LENGTH", false);

    auto* frameRateRow = new QWidget(m_content);
    auto* rateLine = new QHBoxLayout(frameRateRow);
    rateLine->setContentsMargins(0, 0, 0, 0);
    rateLine->addWidget(style::label(style::text("FRAME RATE"), style::font(8, QFont::Bold, scale), statisticInk));
    rateLine->addStretch();
    m_frameRate = new QComboBox(frameRateRow);
    m_frameRate->setObjectName(QStringLiteral("frameRate"));
    m_frameRate->setAccessibleName(style::text("Project frame rate"));
    m_frameRate->setFixedWidth(100);
    m_frameRate->setFont(style::font(9, QFont::Normal, scale));
    for (const VideoEditorFrameRate rate : frameRates) {
        const std::string_view raw = rawValue(rate);
        // "23,976 fps" under French: the rate's decimals in the locale's form, as every number here.
        const double perSecond = QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())).toDouble();
        // Six significant digits write 23.976 in full, and the 'g' format leaves 24 without
        // trailing zeros. The enum value goes in as the item's data, for the handler below and for
        // refresh to find.
        m_frameRate->addItem(QLocale().toString(perSecond, 'g', 6) + QStringLiteral(" fps"), static_cast<int>(rate));
    }
    // activated reports only a choice made by the user, so an index set by refresh is not written
    // back to the model.
    connect(m_frameRate, &QComboBox::activated, this, [this](int index) {
        m_model.videoEditor().setFrameRate(static_cast<VideoEditorFrameRate>(m_frameRate->itemData(index).toInt()));
    });
    rateLine->addWidget(m_frameRate);
    column->addWidget(frameRateRow);
    m_videoOnly.push_back(frameRateRow);
    // The captions' settings go here, between the frame rate and its divider.
    auto* captions = new QWidget(m_content);
    m_captionInspectorSlot = new QVBoxLayout(captions);
    m_captionInspectorSlot->setObjectName(QStringLiteral("captionInspectorSlot"));
    m_captionInspectorSlot->setContentsMargins(0, 0, 0, 0);
    // refresh does not reach into the caption settings; this class only makes them anew together
    // with the column, with the colours and scale passed here.
    m_captionInspector = new VideoEditorCaptionInspector(
        VideoEditorInspectorContext{m_model, editor, m_state, ink, m_model.halvaneThemeColor.peek().color(),
            palette.surface, palette.isForDarkWallpaper, scale},
        captions);
    m_captionInspectorSlot->addWidget(m_captionInspector);
    column->addWidget(captions);
    m_videoOnly.push_back(captions);
    // The divider joins the video-only widgets, so that audio mode leaves no stray line where the
    // hidden rows were.
    m_videoOnly.push_back(style::divider(style::withOpacity(ink, 0.2), m_content));
    column->addWidget(m_videoOnly.back());
    // Rows enter the column in the order of these calls, which is why this one stands apart from
    // the other statistics.
    statisticRow("CROP", true);
    column->addWidget(style::divider(style::withOpacity(ink, 0.25), m_content));

    // Holds the one widget that rebuildSelection swaps, so the rest of the column stays as it is
    // when the selection changes.
    m_selectionArea = new QVBoxLayout;
    m_selectionArea->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_selectionArea);

    auto* hint = style::label(style::text("Pinch to crop · Drag to position · Double-click to reset"),
        style::font(8, QFont::Bold, scale), style::withOpacity(ink, 0.38), m_content);
    hint->setObjectName(QStringLiteral("viewerHint"));
    hint->setWordWrap(true);
    column->addWidget(hint);
    // Spare height stays below the column's content.
    column->addStretch(1);
    refresh();
}

std::optional<QString> VideoEditorInspector::statistic(const QString& label) const
{
    const auto row = m_statisticRows.find(label);
    // An unknown label and a hidden row both give no value, so the video rows have none in audio
    // mode. isHidden asks about the row itself, not whether its parents are on screen.
    if (row == m_statisticRows.end() || row->second->isHidden())
        return std::nullopt;
    return row->second->findChild<QLabel*>(QStringLiteral("statisticValue"))->text();
}

// Sums up which settings the column should show, without making any widget. Text counts only
// outside audio mode, and in audio mode a clip counts only if it has audio. What fits neither case
// keeps the kind a new SelectionShape starts with.
VideoEditorInspector::SelectionShape VideoEditorInspector::selectionShape() const
{
    const VideoEditorModel& editor = m_model.videoEditor();
    SelectionShape shape;
    shape.audioMode = editor.isAudioMode.peek();
    if (!shape.audioMode && editor.selectionKind.peek() == VideoEditorSelectionKind::text) {
        // If no text clip is found despite the text selection, the selected clip below is tried
        // instead.
        if (const auto text = editor.selectedTextClip()) {
            shape.kind = SelectionShape::Kind::text;
            shape.id = text->id;
            shape.linked = text->linkedClipID.has_value();
            return shape;
        }
    }
    const VideoEditorClip* clip = editor.selectedClip();
    if (clip && (!shape.audioMode || clip->hasAudio)) {
        // This context serves only the two page questions below, so its colours are left blank.
        const VideoEditorInspectorContext context{m_model, m_model.videoEditor(), m_state, {}, {}, {}};
        shape.kind = SelectionShape::Kind::clip;
        shape.id = clip->id;
        // The page is part of the shape, so switching pages makes the settings anew although the
        // clip is the same.
        shape.audioPage = VideoEditorClipInspector::showsAudioPage(context, *clip);
        shape.pageSwitch = VideoEditorClipInspector::showsPageSwitch(context, *clip);
    }
    return shape;
}

// Replaces the settings below the divider with those for the given shape. The shape must describe
// the current selection, as it does when refresh calls this: the text and clip cases dereference
// the selected clip without checking it again.
void VideoEditorInspector::rebuildSelection(const SelectionShape& shape)
{
    if (m_selection) {
        // The old settings may be the sender of the change that ends them.
        m_selection->hide();
        m_selection->deleteLater();
    }
    m_clipInspector = nullptr;
    m_textInspector = nullptr;
    m_placeholder = nullptr;
    const DesktopDashboardPalette& palette
        = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
    const VideoEditorInspectorContext context{m_model, m_model.videoEditor(), m_state,
        style::withOpacity(palette.ink, 1), m_model.halvaneThemeColor.peek().color(), palette.surface,
        palette.isForDarkWallpaper, quillfen::scale(m_model.appFontSize.peek())};
    VideoEditorModel& editor = m_model.videoEditor();
    switch (shape.kind) {
    case SelectionShape::Kind::text:
        m_textInspector = new VideoEditorTextInspector(context, *editor.selectedTextClip(), m_content);
        m_selection = m_textInspector;
        break;
    case SelectionShape::Kind::clip:
        m_clipInspector = new VideoEditorClipInspector(context, *editor.selectedClip(), m_content);
        m_selection = m_clipInspector;
        break;
    case SelectionShape::Kind::placeholder:
        m_placeholder = style::label(style::text("Select a timeline clip"),
            style::font(10, QFont::Medium, context.fontScale), style::withOpacity(context.ink, 0.42), m_content);
        m_placeholder->setObjectName(QStringLiteral("selectionPlaceholder"));
        m_selection = m_placeholder;
        break;
    }
    m_selectionArea->addWidget(m_selection);
    // Tells a new selection from new settings for the same one: going from clip A to clip B emits
    // selectionShown, while a page switch on clip A does not. It has to be worked out before
    // m_shape is overwritten.
    const bool another = !m_shape || m_shape->kind != shape.kind || !(m_shape->id == shape.id);
    // Stored before the signal goes out, so that a refresh set off by a receiver finds the shape
    // up to date and does not rebuild again.
    m_shape = shape;
    if (another && shape.kind != SelectionShape::Kind::placeholder)
        emit selectionShown(m_selection);
}

void VideoEditorInspector::refresh()
{
    if (!m_content)
        return;
    VideoEditorModel& editor = m_model.videoEditor();
    const bool audioMode = editor.isAudioMode.peek();
    for (QWidget* row : m_videoOnly)
        row->setVisible(!audioMode);

    const QString name = QString::fromStdString(editor.projectName.peek());
    // setText moves the caret to the end, so writing an unchanged name would disturb someone
    // typing in the middle of it.
    if (m_projectName->text() != name)
        m_projectName->setText(name);
    // Runs after the name is written, since the choice between one line and two depends on its
    // width.
    fitProjectNameRow();
    const auto setStatistic = [this](const char* label, const QString& value) {
        // at throws for an unknown key, so each label used here must match a statisticRow call in
        // build.
        m_statisticRows.at(QString::fromLatin1(label))
            ->findChild<QLabel*>(QStringLiteral("statisticValue"))
            ->setText(value);
    };
    setStatistic("VIDEO", clipsText(editor.videoClips().size()));
    setStatistic("AUDIO", clipsText(editor.audioClips().size()));
    setStatistic("TEXT", clipsText(editor.textClips.peek().size()));
    setStatistic(
        "TRACKS", style::text("%1 / 4").arg(QLocale().toString(static_cast<qulonglong>(editor.tracks.peek().size()))));
    setStatistic("LENGTH", videoEditorDurationText(editor.duration.peek()));
    // The cast drops the fraction, so a scale of 1.259 reads 125%.
    setStatistic(
        "CROP", style::text("%1%").arg(QLocale().toString(static_cast<int>(editor.previewScale.peek() * 100))));
    // findData gives -1 for a rate that is not in the list, and setting that index leaves the box
    // with nothing selected.
    const int rate = m_frameRate->findData(static_cast<int>(editor.frameRate.peek()));
    if (rate != m_frameRate->currentIndex()) {
        const QSignalBlocker quiet(m_frameRate);
        m_frameRate->setCurrentIndex(rate);
    }

    const SelectionShape shape = selectionShape();
    // An unchanged shape keeps its widgets and only has them refresh, so a field being edited in
    // them is not destroyed by every change of the model.
    if (!m_shape || !(*m_shape == shape))
        rebuildSelection(shape);
    else if (m_clipInspector)
        m_clipInspector->refresh();
    else if (m_textInspector)
        m_textInspector->refresh();
}

void VideoEditorInspector::setProjectNameFocused(bool focused)
{
    // Only a real change notifies, because the state's changed signal runs a full refresh of this
    // column.
    if (m_state.projectNameIsFocused == focused)
        return;
    m_state.projectNameIsFocused = focused;
    m_state.notify();
}

void VideoEditorInspector::showEvent(QShowEvent* event)
{
    // The column is drawn on the workbench's ground; a scroll area filled it with the window colour when
    // it took the column in.
    setAutoFillBackground(false);
    QWidget::showEvent(event);
}

// Sets the name beside its label when both fit and below it when they do not. It runs when the
// content is resized and on each refresh, as either the width or the name may have changed.
void VideoEditorInspector::fitProjectNameRow()
{
    if (!m_content || !m_nameRow)
        return;
    // The name needs its own advance and the field's inner margins beside the label and the row's gap.
    const QString name = m_projectName->text().isEmpty() ? m_projectName->placeholderText() : m_projectName->text();
    // An empty field is measured by its placeholder, which is what it shows. With a label of 40
    // and a name of 120 this needs 40 + 8 + 120 + 12 = 180, so a column 180 wide keeps one line
    // and one of 179 stacks.
    const int needed = m_nameLabel->sizeHint().width() + 8 + m_projectName->fontMetrics().horizontalAdvance(name) + 12;
    const bool stacked = needed > m_content->width();
    const auto direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Changing the layout can resize the content, which calls this method again; an unchanged
    // direction ends that here.
    if (m_nameRow->direction() == direction)
        return;
    m_nameRow->setDirection(direction);
    m_nameRow->setSpacing(stacked ? 3 : 8);
    m_projectName->setAlignment((stacked ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
}

bool VideoEditorInspector::eventFilter(QObject* watched, QEvent* event)
{
    // Both pointers move to the new widgets in build, so later events from an old column awaiting
    // deletion match neither. The events are only observed and go on to their receivers.
    if (watched == m_content && event->type() == QEvent::Resize)
        fitProjectNameRow();
    if (watched == m_projectName && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        setProjectNameFocused(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

} // namespace quillfen
