/*
 * Builds the image editor's widgets with Qt and keeps them in step with an editor model that is
 * shared by reference. Button clicks and drops call the model. The model's observables call back
 * into one refresh, which re-reads the model and hands the original or the preview to the canvas.
 * Mouse drags on the canvas go to a markup gesture, and the outline is painted from the points
 * held in a view state that the canvas, the gesture and the control panel all refer to. Changes to
 * that drawing state are passed on by a second route, stateChanged, which leaves the picture
 * alone. The file dialogs and the clipboard reach the model as service objects, installed by the
 * last function.
 */
#include "Quillfen/ImageEditor/Views/DesktopImageEditorModule.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Foundation/SettingsFolders.h"
#include "Quillfen/ImageEditor/ImageEditorModel.h"
#include "Quillfen/ImageEditor/ImageEditorWorker.h"
#include "Quillfen/ImageEditor/Views/ImageEditorControlPanel.h"
#include "Quillfen/ImageEditor/Views/ImageEditorRegistration.h"
#include "Quillfen/ImageEditor/Views/ImageMarkupGesture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quillfen {

namespace {

// The words beside the progress indicator: they lie in the toolbar, which is disabled while the editor
// works, and are drawn in the enabled ink all the same, so that they read.
class BusyActivityLabel final : public QLabel {
public:
    explicit BusyActivityLabel(QWidget* parent)
        : QLabel(parent)
    {
        // Plain text keeps QLabel from treating a message with angle brackets as markup.
        setTextFormat(Qt::PlainText);
    }

protected:
    // Replaces QLabel's own drawing, which would take the greyed colours of the disabled toolbar.
    // The pen is read from the palette's Active group whatever state the widget is in, and the
    // text goes on one line without wrapping.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, text());
    }
};

// Looks a string up under one fixed translation context, so that free functions and the dialog
// classes share the module's translations. A string without a translation comes back as the
// English passed in.
QString text(const char* english)
{
    return QCoreApplication::translate("DesktopImageEditorModule", english);
}

// Gives four symbol names a glyph of their own and leaves the rest to systemSymbolGlyph. The
// comparison is exact, so the expand symbol with the suffix ".rectangle" is caught here while the
// one without it goes on to the shared lookup.
QString symbol(const QString& name)
{
    if (name == QStringLiteral("arrow.uturn.backward")) {
        return QStringLiteral("\u21B6");
    }
    if (name == QStringLiteral("arrow.uturn.forward")) {
        return QStringLiteral("\u21B7");
    }
    if (name == QStringLiteral("arrow.up.left.and.arrow.down.right.rectangle")) {
        return QStringLiteral("\u25A3");
    }
    if (name == QStringLiteral("photo.badge.plus")) {
        return QStringLiteral("\u25A8");
    }
    return systemSymbolGlyph(name);
}

QToolButton* iconButton(const QString& name, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(symbol(name));
    button->setToolTip(help);
    // The button's text is a bare glyph, so a screen reader needs the help words as its name.
    button->setAccessibleName(help);
    button->setAutoRaise(true);
    return button;
}

// The desktop's file dialogs as the editor's panels.
class DesktopImageEditorPanels final : public ImageEditorPanels {
public:
    std::optional<std::string> chooseImage() override
    {
        const QString chosen = QFileDialog::getOpenFileName(nullptr, text("Open Image"), QString(),
            text("Images (*.png *.jpg *.jpeg *.tif *.tiff *.webp *.bmp *.gif *.heic *.heif *.avif)"));
        // The dialog returns an empty string when it is cancelled, which becomes nullopt here, so
        // a caller does not receive an empty path.
        return chosen.isEmpty() ? std::nullopt : std::optional(chosen.toStdString());
    }
    // Runs a modal save dialog and returns the chosen path, or nullopt when it is cancelled. The
    // flag sets only what is preselected: the filter, the suffix and the suggested name.
    std::optional<std::string> chooseExportDestination(bool jpeg) override
    {
        QFileDialog dialog(nullptr, text("Export Image"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Both formats are offered: the name's extension decides the format of the file written.
        const QString jpegFilter = text("JPEG image (*.jpg *.jpeg)");
        const QString pngFilter = text("PNG image (*.png)");
        dialog.setNameFilters({pngFilter, jpegFilter});
        dialog.selectNameFilter(jpeg ? jpegFilter : pngFilter);
        // Added to a name typed without an extension: with the JPEG flag set, "Cat" becomes
        // "Cat.jpg". This matters because the extension decides the format.
        dialog.setDefaultSuffix(jpeg ? QStringLiteral("jpg") : QStringLiteral("png"));
        dialog.setDirectory(QString::fromStdString(userDocumentsFolder()));
        dialog.selectFile(jpeg ? QStringLiteral("Edited Image.jpg") : QStringLiteral("Edited Image.png"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().front().toStdString();
    }
};

// The system clipboard: file URLs first, else PNG, else TIFF data.
class SystemImagePasteboard final : public ImagePasteboard {
public:
    // Gathers each form the clipboard offers and makes no choice between them, so one result can
    // hold URLs, PNG and TIFF data together. With no clipboard data the contents come back as
    // constructed.
    ImagePasteboardContents read() override
    {
        ImagePasteboardContents contents;
        const QMimeData* data = QApplication::clipboard()->mimeData();
        if (data == nullptr) {
            return contents;
        }
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                // Full encoding keeps the string a valid URL: a space in a file name becomes %20,
                // so the receiver has to decode it before using it as a path.
                contents.fileURLs.push_back(url.toString(QUrl::FullyEncoded).toStdString());
            }
        }
        if (data->hasFormat(QStringLiteral("image/png"))) {
            // The copy goes by length, so zero bytes within the image data survive in the string.
            contents.png = data->data(QStringLiteral("image/png")).toStdString();
        }
        if (data->hasFormat(QStringLiteral("image/tiff"))) {
            contents.tiff = data->data(QStringLiteral("image/tiff")).toStdString();
        }
        return contents;
    }
};

} // namespace

// MARK: Canvas

ImageEditorCanvasContent::ImageEditorCanvasContent(
    ImageEditorViewState& state, ImageMarkupGesture& gesture, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_gesture(gesture)
{
    setObjectName(QStringLiteral("imageEditorCanvasContent"));
}

// Stores a bare pointer without taking ownership. ImageEditorCanvas holds the image and must
// replace this pointer whenever it lets the image go, since the next paint reads it.
void ImageEditorCanvasContent::setPicture(const QImage* picture)
{
    m_picture = picture;
    update();
}

// Paints the picture stretched over the whole widget, then the outline of the drag in progress.
// The widget's size already carries the zoom, so no further scaling is needed here.
void ImageEditorCanvasContent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_picture != nullptr && !m_picture->isNull()) {
        painter.drawImage(QRectF(rect()), *m_picture);
    }
    if (m_state.points.empty()) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    std::vector<QPointF> mapped;
    for (const ImagePoint& p : m_state.points) {
        // Points are fractions of the picture, so they stay in place at any zoom: (0.5, 0.25) on
        // an 800 by 600 widget is drawn at (400, 150).
        mapped.emplace_back(p.x * w, p.y * h);
    }
    QPen pen;
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (m_state.tool == QStringLiteral("Crop")) {
        pen.setColor(Qt::white);
        pen.setWidthF(2);
        // Qt measures dashes in pen widths, hence the division by the width of 2: 2.5 and 2 give
        // dashes of 5 pixels with gaps of 4.
        pen.setDashPattern({5.0 / 2, 4.0 / 2});
    } else {
        pen.setColor(m_state.ink);
        // The line width is a fraction of the picture's width, so the outline grows with the zoom.
        // At 0.005 a widget 800 pixels wide gets a 4 pixel line; one 100 pixels wide would get
        // 0.5, which is raised to 1 so that it stays visible.
        pen.setWidthF(std::max(w * m_state.lineWidth, 1.0));
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (m_state.tool == QStringLiteral("Crop") || m_state.tool == QStringLiteral("Rectangle")) {
        // A box needs only where the drag began and where it is now; points between them are
        // ignored. Taking the minimum and the absolute difference lets the drag run in any
        // direction: from (300, 200) to (100, 50) gives a box at (100, 50), 200 wide and 150 high.
        const QPointF a = mapped.front();
        const QPointF b = mapped.back();
        painter.drawRect(
            QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
        return;
    }
    QPainterPath path(mapped.front());
    for (std::size_t i = 1; i < mapped.size(); ++i) {
        path.lineTo(mapped[i]);
    }
    painter.drawPath(path);
}

// Starts a drag on the left button. m_start holds the press position and doubles as the sign that
// a drag is running, which the move and release handlers test. The gesture is told at once, with
// start and current position equal.
void ImageEditorCanvasContent::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_start = event->position();
    m_gesture.change(*m_start, event->position(), size());
    update();
    event->accept();
}

void ImageEditorCanvasContent::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_start) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Positions are in widget pixels, so the current size goes with them; the drag's start is
    // passed again on each move.
    m_gesture.change(*m_start, event->position(), size());
    update();
}

void ImageEditorCanvasContent::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_start) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared so that later moves without a new press go to the base class and do not extend the
    // finished drag.
    m_start.reset();
    m_gesture.end();
    update();
    event->accept();
}

// Builds a stack of two pages whose order matters: page 0 is the empty state and page 1 the scroll
// area, and setPicture switches between them by index.
ImageEditorCanvas::ImageEditorCanvas(ImageEditorViewState& state, ImageMarkupGesture& gesture, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("imageEditorCanvas"));
    m_stack = new QStackedLayout(this);
    auto* empty = new QWidget(this);
    auto* emptyStack = new QVBoxLayout(empty);
    emptyStack->setSpacing(8);
    emptyStack->addStretch(1);
    auto* badge = new QLabel(symbol(QStringLiteral("photo.badge.plus")), empty);
    badge->setTextFormat(Qt::PlainText);
    QFont large = badge->font();
    large.setPointSizeF(large.pointSizeF() * 2.4);
    badge->setFont(large);
    badge->setAlignment(Qt::AlignCenter);
    auto* words = new QLabel(text("Drop an image, open a file, or paste"), empty);
    words->setTextFormat(Qt::PlainText);
    words->setObjectName(QStringLiteral("imageEditorEmptyText"));
    words->setAlignment(Qt::AlignCenter);
    words->setWordWrap(true);
    for (QLabel* label : {badge, words}) {
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, colours.color(QPalette::PlaceholderText));
        label->setPalette(colours);
        // The labels and their page let the mouse through, so a click on the empty state reaches
        // the canvas itself and can trigger onTap.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        emptyStack->addWidget(label);
    }
    emptyStack->addStretch(1);
    empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_stack->addWidget(empty);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setAlignment(Qt::AlignCenter);
    // The content keeps the size set by updateDisplaySize. If the scroll area resized it to fit,
    // zooming in would not bring up scroll bars.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without this the viewport and the content would paint their own background over the tinted
    // rounded box drawn by the canvas.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_content = new ImageEditorCanvasContent(state, gesture, m_scroll);
    m_scroll->setWidget(m_content);
    m_stack->addWidget(m_scroll);
    m_stack->setCurrentIndex(0);
}

// Takes a share in the image, which keeps it alive for as long as the content paints from it. An
// empty pointer brings back the empty page.
void ImageEditorCanvas::setPicture(std::shared_ptr<const QImage> picture)
{
    // This may free the previous image while the content still points at it, so the next line has
    // to follow before any event is processed.
    m_picture = std::move(picture);
    m_content->setPicture(m_picture.get());
    m_stack->setCurrentIndex(m_picture ? 1 : 0);
    updateDisplaySize();
}

// Recomputes the content's fixed size from the canvas size, the picture size and the zoom. It has
// to run after a change to any of the three, so setPicture, resizeEvent and the zoom slider each
// call it.
void ImageEditorCanvas::updateDisplaySize()
{
    if (!m_picture) {
        return;
    }
    const QSizeF display = imageDisplaySize(QSizeF(size()), QSizeF(m_picture->size()), m_state.zoom);
    // Rounds to whole pixels and keeps at least one: a very long, thin picture whose height comes
    // out as 0.3 would otherwise round to 0 and vanish.
    m_content->setFixedSize(std::max(static_cast<int>(std::lround(display.width())), 1),
        std::max(static_cast<int>(std::lround(display.height())), 1));
}

void ImageEditorCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    // An alpha of 38 out of 255 is about 15 percent black, so the surface behind shows through.
    painter.fillPath(shape, QColor(0, 0, 0, 38));
}

void ImageEditorCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    // The mask clips the child widgets to the same rounded shape. Painting alone would not do it,
    // because a picture filling the box would cover the corners.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    updateDisplaySize();
}

// Handles left releases that the child widgets let through. onTap is set only by the card; in the
// workspace it stays empty and a click here does nothing more.
void ImageEditorCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (onTap && event->button() == Qt::LeftButton) {
        onTap();
    }
    QWidget::mouseReleaseEvent(event);
}

// MARK: Module

DesktopImageEditorModule::DesktopImageEditorModule(
    AppModel& model, ImageEditorModel& editor, bool expanded, std::optional<double> fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_editor(editor)
    , m_expanded(expanded)
    , m_state(std::make_unique<ImageEditorViewState>())
    , m_gesture(std::make_unique<ImageMarkupGesture>(*m_state, editor, expanded))
{
    setObjectName(QStringLiteral("desktopImageEditorModule"));
    setAcceptDrops(true);
    // Before any part is made: each part's font derives from this one.
    if (fontScale) {
        QFont scaled = QApplication::font();
        scaled.setPointSizeF(appScaledPointSize(scaled.pointSizeF(), *fontScale));
        setFont(scaled);
    }
    auto* stack = new QVBoxLayout(this);
    const int margin = expanded ? 14 : 4;
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(10);
    // In a dashboard card the card's title row names the editor and holds its buttons; elsewhere the
    // editor shows a header of its own.
    m_headerButtons = headerButtons();
    if (!placeInCardTitleRow(parent, m_headerButtons)) {
        stack->addWidget(header(m_headerButtons));
    }
    m_toolbar = toolbar();
    stack->addWidget(m_toolbar);
    if (expanded) {
        stack->addWidget(workspaceBody(), 1);
    } else {
        m_canvas = new ImageEditorCanvas(*m_state, *m_gesture, this);
        m_canvas->setFixedHeight(135);
        m_canvas->onTap = [this] { m_model.expandModule(DesktopModule::imageEditor); };
        // The card's canvas only shows: a click anywhere on it expands.
        m_canvas->content()->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(m_canvas);
        stack->addStretch(1);
    }

    // One handler serves all eight observables, because refresh rebuilds the whole visible state
    // and does not depend on which of them changed.
    const auto follow = [this] { refresh(); };
    for (const ObservableBase* observable : std::initializer_list<const ObservableBase*>{&m_editor.original,
             &m_editor.preview, &m_editor.busy, &m_editor.busyActivity, &m_editor.undoStack, &m_editor.redoStack,
             &m_editor.sourceWidth, &m_editor.sourceHeight}) {
        observable->observe(this, follow);
    }
    m_editor.error.observe(this, [this] { showErrorIfAny(); });
    // Sets the first state by hand. It comes last because refresh uses the toolbar, the canvas
    // and, when expanded, the panel without checking for null.
    refresh();
}

// The buttons are tracked by a QPointer, which turns null if the title row was destroyed first, so
// they are not deleted twice. Buttons in the module's own header are deleted here as well, since
// their parent is the header row; Qt then takes them off that row's list of children.
DesktopImageEditorModule::~DesktopImageEditorModule()
{
    // Buttons lent to the card's title row leave with the editor.
    if (m_headerButtons && m_headerButtons->parent() != this) {
        delete m_headerButtons;
    }
}

QWidget* DesktopImageEditorModule::headerButtons()
{
    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("imageEditorHeaderButtons"));
    auto* layout = new QHBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* expand
        = iconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), text("Expand Image Editor"), buttons);
    expand->setObjectName(QStringLiteral("imageEditorExpand"));
    connect(expand, &QToolButton::clicked, this, [this] { toggleImageEditorExpansion(m_model); });
    auto* full
        = iconButton(QStringLiteral("arrow.up.left.and.arrow.down.right.rectangle"), text("Dera Dovodov"), buttons);
    full->setObjectName(QStringLiteral("imageEditorFullDesktop"));
    connect(full, &QToolButton::clicked, this, [this] { m_model.showFullDesktopModule(DesktopModule::imageEditor); });
    // As high as a card's title row, which they may share.
    for (QToolButton* button : {expand, full}) {
        button->setFixedSize(20, 20);
        layout->addWidget(button);
    }
    return buttons;
}

QWidget* DesktopImageEditorModule::header(QWidget* buttons)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(symbol(QStringLiteral("photo")) + QStringLiteral("  ") + text("Image Editor"), row);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addWidget(buttons);
    return row;
}

// Builds the row of actions. Open and Paste are there in both forms; undo, redo, before and export
// are made only when expanded, so their pointers stay null in a card and must be used only behind
// a check of m_expanded.
QWidget* DesktopImageEditorModule::toolbar()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* open = new QPushButton(text("Open…"), row);
    connect(open, &QPushButton::clicked, this, [this] { m_editor.open(); });
    auto* paste = new QPushButton(text("Paste"), row);
    connect(paste, &QPushButton::clicked, this, [this] { m_editor.paste(); });
    layout->addWidget(open);
    layout->addWidget(paste);
    if (m_expanded) {
        m_undo = iconButton(QStringLiteral("arrow.uturn.backward"), text("Undo"), row);
        connect(m_undo, &QToolButton::clicked, this, [this] { m_editor.undo(); });
        m_redo = iconButton(QStringLiteral("arrow.uturn.forward"), text("Redo"), row);
        connect(m_redo, &QToolButton::clicked, this, [this] { m_editor.redo(); });
        m_before = new QPushButton(text("Before"), row);
        m_before->setCheckable(true);
        // The before state belongs to the view and is not observed, so refresh has to be called
        // explicitly to swap the picture and lock the panel.
        connect(m_before, &QPushButton::toggled, this, [this](bool on) {
            m_state->before = on;
            refresh();
        });
        m_export = new QPushButton(text("Export…"), row);
        m_export->setObjectName(QStringLiteral("imageEditorExport"));
        connect(m_export, &QPushButton::clicked, this, [this] { m_editor.exportImage(); });
        layout->addWidget(m_undo);
        layout->addWidget(m_redo);
        layout->addWidget(m_before);
        layout->addWidget(m_export);
    }
    layout->addStretch(1);
    // The words beside the indicator say what the editor is doing.
    m_busyText = new BusyActivityLabel(row);
    m_busyText->setObjectName(QStringLiteral("imageEditorBusyText"));
    layout->addWidget(m_busyText);
    auto* spinner = new QProgressBar(row);
    spinner->setObjectName(QStringLiteral("imageEditorProgress"));
    // Equal limits put QProgressBar into its indeterminate mode, which suits work of unknown
    // length.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 10);
    m_spinner = spinner;
    layout->addWidget(m_spinner);
    return row;
}

QWidget* DesktopImageEditorModule::workspaceBody()
{
    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->setAlignment(Qt::AlignTop);

    auto* main = new QWidget(body);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    auto* toolRow = new QHBoxLayout;
    auto* toolLabel = new QLabel(text("Tool"), main);
    toolLabel->setTextFormat(Qt::PlainText);
    toolRow->addWidget(toolLabel);
    m_tool = new QComboBox(main);
    m_tool->setObjectName(QStringLiteral("imageEditorTool"));
    for (const QString& tool : imageEditorTools()) {
        // The item shows the translated name but carries the English one as data. Tools are
        // compared by the English name, as in the canvas's test for "Crop", so the visible text
        // must not be used as the key.
        m_tool->addItem(text(tool.toLatin1().constData()), tool);
    }
    // activated fires only when the user picks an item, so the setCurrentIndex calls in
    // stateChanged and refresh do not come back through this handler.
    connect(m_tool, &QComboBox::activated, this, [this](int index) {
        m_state->tool = m_tool->itemData(index).toString();
        stateChanged();
    });
    toolRow->addWidget(m_tool, 1);
    column->addLayout(toolRow);
    m_canvas = new ImageEditorCanvas(*m_state, *m_gesture, main);
    m_canvas->setMinimumHeight(100);
    m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(m_canvas, 1);
    auto* zoomRow = new QHBoxLayout;
    auto* zoomLabel = new QLabel(text("Zoom"), main);
    zoomLabel->setTextFormat(Qt::PlainText);
    zoomRow->addWidget(zoomLabel);
    m_zoom = new QSlider(Qt::Horizontal, main);
    // The slider counts in thousandths, so 1000 to 4000 stands for a zoom of 1.0 to 4.0, and 2500
    // gives 2.5. The range is set before the signal is connected; the jump from 0 to 1000 it
    // causes therefore does not write to the state.
    m_zoom->setRange(1000, 4000);
    m_zoom->setObjectName(QStringLiteral("imageEditorZoom"));
    connect(m_zoom, &QSlider::valueChanged, this, [this](int value) {
        m_state->zoom = value / 1000.0;
        m_canvas->updateDisplaySize();
    });
    zoomRow->addWidget(m_zoom, 1);
    auto* fit = new QPushButton(text("Fit"), main);
    // Goes through the slider so that its handle, the stored zoom and the canvas size change
    // together.
    connect(fit, &QPushButton::clicked, this, [this] { m_zoom->setValue(1000); });
    zoomRow->addWidget(fit);
    column->addLayout(zoomRow);
    m_sizeCaption = new QLabel(main);
    m_sizeCaption->setTextFormat(Qt::PlainText);
    m_sizeCaption->setAlignment(Qt::AlignCenter);
    QFont small = m_sizeCaption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_sizeCaption->setFont(small);
    QPalette colours = m_sizeCaption->palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::PlaceholderText));
    m_sizeCaption->setPalette(colours);
    column->addWidget(m_sizeCaption);
    row->addWidget(main, 1);

    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("imageEditorControlPanel"));
    scroll->setFixedWidth(215);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A scroll bar that is always present keeps the usable width of the 215 pixel column steady
    // when the panel's height changes.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_panel = new ImageEditorControlPanel(
        m_editor, *m_state, [this] { stateChanged(); }, scroll);
    scroll->setWidget(m_panel);
    row->addWidget(scroll);
    return body;
}

// Brings the widgets into line with the drawing state: tool picker, control panel and outline. A
// card has neither picker nor panel, hence the null checks. findData gives -1 for an unknown tool,
// which leaves the picker with no selection.
void DesktopImageEditorModule::stateChanged()
{
    if (m_tool != nullptr) {
        m_tool->setCurrentIndex(m_tool->findData(m_state->tool));
    }
    if (m_panel != nullptr) {
        m_panel->refresh();
    }
    m_canvas->content()->update();
}

// Sets the visible state from the model and the view state in one pass. It reads with peek and
// computes each value afresh, so it can be called repeatedly and in any order of notifications.
void DesktopImageEditorModule::refresh()
{
    const bool busy = m_editor.busy.peek();
    const bool hasImage = m_editor.original.peek() != nullptr;
    m_toolbar->setEnabled(!busy);
    m_spinner->setVisible(busy);
    m_busyText->setVisible(busy);
    // The words are replaced only while busy; otherwise the label and the indicator are hidden and
    // keep their last text unseen. An empty activity falls back to a general message.
    if (busy) {
        const std::string& activity = m_editor.busyActivity.peek();
        const QString said = activity.empty() ? text("Working\u2026") : text(activity.c_str());
        m_busyText->setText(said);
        m_spinner->setAccessibleName(said);
        m_spinner->setToolTip(said);
    }
    if (m_expanded) {
        m_undo->setEnabled(!m_editor.undoStack.peek().empty());
        m_redo->setEnabled(!m_editor.redoStack.peek().empty());
        m_export->setEnabled(hasImage);
        // setWidget placed the panel inside the scroll area's viewport, so the second parent is
        // the scroll area itself. Controls are locked without an image, during work, and while the
        // unedited picture is on show. Another layer around the panel would make this reach the
        // wrong widget.
        m_panel->parentWidget()->parentWidget()->setEnabled(hasImage && !busy && !m_state->before);
        m_sizeCaption->setText(
            text("%1 × %2 source pixels").arg(m_editor.sourceWidth.peek()).arg(m_editor.sourceHeight.peek()));
        m_tool->setCurrentIndex(m_tool->findData(m_state->tool));
    }
    // Before shows the original, otherwise the rendered preview. When the chosen one is null the
    // canvas falls back to its empty page.
    m_canvas->setPicture(m_state->before ? m_editor.original.peek() : m_editor.preview.peek());
}

// Opens at most one message box, and only from a view that is on screen. An error that arrives
// while the view is hidden stays in the model until showEvent asks again.
void DesktopImageEditorModule::showErrorIfAny()
{
    const auto& message = m_editor.error.peek();
    if (!message || !isVisible() || m_alert) {
        return;
    }
    m_alert = new QMessageBox(
        QMessageBox::NoIcon, text("Image Editor"), QString::fromStdString(*message), QMessageBox::Ok, this);
    // The box deletes itself on closing, which also resets the QPointer m_alert and so allows the
    // next error to be shown.
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert->setTextFormat(Qt::PlainText);
    // The error is cleared when the box is dismissed, not when it opens, so it stays in the model
    // while the user reads it.
    connect(m_alert, &QMessageBox::finished, this, [this] { m_editor.error = std::nullopt; });
    // open returns at once, unlike exec, so observers that report an error are not held up in a
    // nested event loop.
    m_alert->open();
}

void DesktopImageEditorModule::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_editor.restoreIfNeeded();
    showErrorIfAny();
}

// Accepts a drag that carries at least one URL while the editor is idle. Whether it is a local
// file is checked only on the drop.
void DesktopImageEditorModule::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_editor.busy.peek() && event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty()) {
        event->acceptProposedAction();
    }
}

void DesktopImageEditorModule::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Busy is tested again because work may have begun since the drag entered. Only the first URL
    // counts: when several files are dropped, the rest are ignored.
    if (m_editor.busy.peek() || urls.isEmpty() || !urls.front().isLocalFile()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const std::string path = urls.front().toLocalFile().toStdString();
    QPointer<DesktopImageEditorModule> self(this);
    // Loading waits for the next turn of the event loop, so the drop handler can return to the
    // drag's source first. The path is copied into the lambda because the event and its data are
    // gone by then, and the load is dropped if the view has been destroyed meanwhile.
    QTimer::singleShot(0, this, [self, path] {
        if (self) {
            self->m_editor.load(path, false);
        }
    });
}

// Three cases: from the full desktop it leaves that view and falls through to expand; when already
// expanded it collapses and returns early; otherwise it expands. Without the early return,
// collapsing would be followed at once by expanding again.
void toggleImageEditorExpansion(AppModel& model)
{
    if (model.fullDesktopModule.peek() == DesktopModule::imageEditor) {
        model.exitFullDesktopModule();
    } else if (model.expandedDesktopModule.peek() == DesktopModule::imageEditor) {
        model.collapseModule(DesktopModule::imageEditor);
        return;
    }
    model.expandModule(DesktopModule::imageEditor);
}

// Hands the model its desktop dialogs and clipboard through shared pointers, so they live
// independently of any view.
void installImageEditorDesktopServices(ImageEditorModel& editor)
{
    editor.setPanels(std::make_shared<DesktopImageEditorPanels>());
    editor.setPasteboard(std::make_shared<SystemImagePasteboard>());
}

} // namespace quillfen
