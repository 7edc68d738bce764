#include "ShellTestSupport.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTestDoubles.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "platform/DesktopPicture/DesktopPictureBackends.h"
#include "platform/X11/X11Connection.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoroTask>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace quillfen::testing {

void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QPointF middle = QRectF(widget->rect()).center();
    if (qobject_cast<QCheckBox*>(widget)) {
        middle.setX(6);
    }
    const QPointF global = widget->mapToGlobal(middle);
    QMouseEvent press(QEvent::MouseButtonPress, middle, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
    QCoreApplication::processEvents();
}

void expectWholeWords(const QWidget& root)
{
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->wordWrap() || label->text().isEmpty()) {
            continue;
        }
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
            << "cut: " << label->text().toStdString();
    }
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&root) && !button->text().isEmpty()) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << "cut: " << button->text().toStdString();
        }
    }
}

void ensureShellTestApplication()
{
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // The screenshot children draw on the virtual display their parent started.
    if (std::getenv("QUILLFEN_SHELL_SCREENSHOT_CHILD") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The views' own clients (the weather page's, say) reach no outside service: a request to the
    // internet, besides leaving the computer, may still wait for its name when the test ends.
    for (const char* service : outsideServiceVariables) {
        ::setenv(service, closedServiceAddress, 0);
    }
    quillfen::testing::ensureWidgetApplication("shell_tests");
}

TopEdgeMovableDesktopPanel* waitForVisiblePanel(const QString& objectName)
{
    const auto shown = [&objectName]() -> TopEdgeMovableDesktopPanel* {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == objectName && widget->isVisible()) {
                return qobject_cast<TopEdgeMovableDesktopPanel*>(widget);
            }
        }
        return nullptr;
    };
    runEventsWhile([&shown] { return shown() == nullptr; });
    return shown();
}

ShellModelFixture::~ShellModelFixture()
{
    TaskHandle::drain(std::chrono::seconds(5));
}

ShellModelFixture::ShellModelFixture()
    : defaults(SettingsStore::inMemory())
{
    ensureShellTestApplication();
}

std::unique_ptr<AppModel> ShellModelFixture::makeModel(const std::function<void(AppModelServices&)>& adjust)
{
    AppModelServices services
        = quillfen::testing::isolatedModelServices(clock, processScratchFolder("quillfen-shell-tests"));
    services.defaults = defaults;
    services.powerController = std::make_shared<SharedPowerController>(powerController);
    services.processLauncher = launcher;
    services.loginItemService = loginItems;
    if (adjust) {
        adjust(services);
    }
    return std::make_unique<AppModel>(std::move(services));
}

namespace {

// A run of text a widget handed its painter, in the painted device's pixels.
struct PaintedRun {
    QRectF box;
    double opacity = 1;
    bool lightInk = false;
    double pixelSize = 0;
    bool bold = false;
    QString words;
};

// A paint engine that keeps the texts drawn with it, where they land (through the painter's transform
// and clip), and draws nothing.
class TextRecordingEngine final : public QPaintEngine {
public:
    explicit TextRecordingEngine(double dpi)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_dpi(dpi)
    {
    }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    // Nothing but text is kept (the base class's shapes call one another in turn).
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { }
    void drawRects(const QRect*, int) override { }
    void drawRects(const QRectF*, int) override { }
    void drawLines(const QLine*, int) override { }
    void drawLines(const QLineF*, int) override { }
    void drawEllipse(const QRectF&) override { }
    void drawEllipse(const QRect&) override { }
    void drawPath(const QPainterPath&) override { }
    void drawPoints(const QPointF*, int) override { }
    void drawPoints(const QPoint*, int) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override { }
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& origin, const QTextItem& item) override
    {
        const QTransform transform = state->transform();
        QRectF box = transform.mapRect(
            QRectF(origin.x(), origin.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
        if (const QPainter* shown = painter(); shown != nullptr && shown->hasClipping()) {
            box &= transform.mapRect(shown->clipBoundingRect());
        }
        const QFont font = item.font();
        const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * m_dpi / 72;
        runs.push_back({box, state->pen().color().alphaF() * state->opacity(), state->pen().color().lightnessF() > 0.5,
            pixels * std::sqrt(std::abs(transform.determinant())), font.bold(), item.text()});
    }

    std::vector<PaintedRun> runs;

private:
    double m_dpi;
};

// A device of a widget's size and resolution that paints into a TextRecordingEngine.
class TextRecorder final : public QPaintDevice {
public:
    explicit TextRecorder(const QWidget& widget)
        : m_size(widget.size())
        , m_dpiX(widget.logicalDpiX())
        , m_dpiY(widget.logicalDpiY())
        , m_engine(m_dpiY)
    {
    }
    ~TextRecorder() override = default;

    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<PaintedRun>& runs() const { return m_engine.runs; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / (10 * std::max(1, m_dpiX));
        case PdmHeightMM:
            return m_size.height() * 254 / (10 * std::max(1, m_dpiY));
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    mutable TextRecordingEngine m_engine;
};

// Words worth measuring: not blank, not a lone mark or two (an arrow, a bullet).
bool measurableWords(const QString& words)
{
    return !words.isEmpty() && (words.size() > 2 || words.front().isLetterOrNumber());
}

// Large text: 24 pixels, or 19 bold.
bool largeRun(const PaintedRun& run)
{
    return run.pixelSize >= 24 || (run.bold && run.pixelSize >= 19);
}

void printText(const QRect& frame, bool large, double opacity, bool lightInk, QString words)
{
    words = words.left(40);
    words.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::cout << "TEXT " << frame.x() << ' ' << frame.y() << ' ' << frame.width() << ' ' << frame.height() << ' '
              << large << ' ' << opacity << ' ' << lightInk << ' ' << words.toStdString() << std::endl;
}

} // namespace

void reportPaintedTexts(QWidget& window)
{
    std::vector<QWidget*> widgets = {&window};
    for (QWidget* child : window.findChildren<QWidget*>()) {
        widgets.push_back(child);
    }
    for (QWidget* widget : widgets) {
        const QRect shown = widget->visibleRegion().boundingRect();
        // A widget of another window (a popup of the card) is that window's, and a disabled one says
        // nothing to read.
        if (!widget->isVisible() || !widget->isEnabled() || widget->window() != &window || shown.width() < 4
            || shown.height() < 4 || qobject_cast<QLabel*>(widget) != nullptr
            || qobject_cast<QAbstractButton*>(widget) != nullptr) {
            continue;
        }
        TextRecorder recorder(*widget);
        widget->render(&recorder, QPoint(), QRegion(), QWidget::RenderFlags());
        for (const PaintedRun& run : recorder.runs()) {
            const QString words = run.words.trimmed();
            const QRect box = run.box.toAlignedRect() & shown;
            if (!measurableWords(words) || run.opacity <= 0 || box.width() < 4 || box.height() < 4) {
                continue;
            }
            printText(
                QRect(widget->mapToGlobal(box.topLeft()), box.size()), largeRun(run), run.opacity, run.lightInk, words);
        }
    }
}

namespace {

// The runs of text `widget` paints itself (without its children), recorded once for each widget asked.
class PaintedRunsOf {
public:
    const std::vector<PaintedRun>& operator()(QWidget& widget)
    {
        const auto found = m_runs.find(&widget);
        if (found != m_runs.end()) {
            return found->second;
        }
        widget.ensurePolished();
        TextRecorder recorder(widget);
        widget.render(&recorder, QPoint(), QRegion(), QWidget::RenderFlags());
        return m_runs.emplace(&widget, recorder.runs()).first->second;
    }

private:
    std::map<const QWidget*, std::vector<PaintedRun>> m_runs;
};

// The run of `words` that an ancestor of `widget` paints over it, as a row of buttons paints the titles
// of buttons that paint nothing themselves: the strongest of the nearest ancestor that paints one.
std::optional<PaintedRun> titlePaintedOver(QWidget& widget, const QString& words, PaintedRunsOf& paintedRuns)
{
    const QRect place(QPoint(), widget.size());
    for (QWidget* ancestor = widget.parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        const QRect over(widget.mapTo(ancestor, place.topLeft()), place.size());
        std::optional<PaintedRun> strongest;
        for (const PaintedRun& run : paintedRuns(*ancestor)) {
            if (run.words.trimmed() == words && run.box.toAlignedRect().intersects(over)
                && (!strongest || run.opacity > strongest->opacity)) {
                strongest = run;
            }
        }
        if (strongest) {
            return strongest;
        }
        if (ancestor->isWindow()) {
            break;
        }
    }
    return std::nullopt;
}

} // namespace

void reportShownTexts(QWidget& window)
{
    PaintedRunsOf paintedRuns;
    const auto add = [&paintedRuns](const QWidget& widget, const QString& text) {
        const QString words = text.trimmed();
        if (!measurableWords(words) || !widget.isVisible() || !widget.isEnabled()
            || widget.visibleRegion().boundingRect().width() < 4
            || widget.visibleRegion().boundingRect().height() < 4) {
            return;
        }
        // The part of it that shows (a scrolled list shows part of its rows).
        const QRect shown = widget.visibleRegion().boundingRect();
        const QRect frame(widget.mapToGlobal(shown.topLeft()), shown.size());
        const QFontInfo font(widget.font());
        const bool large = font.pixelSize() >= 24 || (font.bold() && font.pixelSize() >= 19);
        // Its ink as it paints it (a style sheet's colour for its state, a label left clear for the text
        // painted over it); where it paints no text, as the ancestor that paints its title over it does (a
        // row of buttons that draws their titles itself); else as its style gives it.
        auto& painted = const_cast<QWidget&>(widget);
        const std::vector<PaintedRun>& runs = paintedRuns(painted);
        if (!runs.empty()) {
            const auto strongest = std::max_element(runs.begin(), runs.end(),
                [](const PaintedRun& a, const PaintedRun& b) { return a.opacity < b.opacity; });
            if (strongest->opacity > 0) {
                // A button's title is measured where it lies on the button's face (a gradient face
                // varies, and what lies just around the whole button is not the title's ground).
                const QRect title = strongest->box.toAlignedRect() & shown;
                const bool onItsFace = qobject_cast<const QAbstractButton*>(&widget) != nullptr && title.width() >= 4
                    && title.height() >= 4;
                printText(onItsFace ? QRect(widget.mapToGlobal(title.topLeft()), title.size()) : frame, large,
                    strongest->opacity, strongest->lightInk, words);
            }
            return;
        }
        if (const std::optional<PaintedRun> title = titlePaintedOver(painted, words, paintedRuns)) {
            if (title->opacity > 0) {
                printText(frame, largeRun(*title), title->opacity, title->lightInk, words);
            }
            return;
        }
        const QColor ink = widget.palette().color(widget.foregroundRole());
        printText(frame, large, ink.alphaF(), ink.lightnessF() > 0.5, words);
    };
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        add(*label, label->text());
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        add(*button, button->text());
    }
}

std::optional<ShownText> shownTextOf(const std::string& line)
{
    if (line.rfind("TEXT ", 0) != 0) {
        return std::nullopt;
    }
    std::istringstream in(line.substr(5));
    int x = 0, y = 0, width = 0, height = 0;
    ShownText text;
    in >> x >> y >> width >> height >> text.large >> text.opacity >> text.lightInk;
    std::getline(in, text.words);
    text.frame = QRect(x, y, width, height);
    return text;
}

namespace {

// WCAG's relative luminance of an opaque sRGB pixel.
double luminanceOf(QRgb pixel)
{
    static const std::array<double, 256> linear = [] {
        std::array<double, 256> values{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            values[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return values;
    }();
    return 0.2126 * linear[qRed(pixel)] + 0.7152 * linear[qGreen(pixel)] + 0.0722 * linear[qBlue(pixel)];
}

// The pixel of `pixels` at `fraction` of them from the darkest (0) to the lightest (1).
QRgb luminancePercentile(std::vector<QRgb> pixels, double fraction)
{
    const auto at = pixels.begin() + static_cast<std::ptrdiff_t>(fraction * static_cast<double>(pixels.size() - 1));
    std::nth_element(pixels.begin(), at, pixels.end(),
        [](QRgb first, QRgb second) { return luminanceOf(first) < luminanceOf(second); });
    return *at;
}

// The ground around a text where it is hardest for ink on the dark (or the light) side: in each row of
// the bands just above and below `area` (three rows each, a pixel away, without the icons and marks that
// may stand beside the text) the pixel a tenth of the way from that side, the middle of these in each
// band (so that a rule along a row does not count), and of the two bands the easier one (so that a
// neighbouring line's letters on one side do not count). None where the bands lie outside.
std::optional<QRgb> hardestGroundAround(const QImage& picture, const QRect& area, bool darkSide)
{
    std::vector<QRgb> bands;
    for (const QRect& band :
        {QRect(area.left(), area.top() - 4, area.width(), 3), QRect(area.left(), area.bottom() + 2, area.width(), 3)}) {
        std::vector<QRgb> rows;
        const QRect inside = band.intersected(picture.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            std::vector<QRgb> row;
            for (int x = inside.left(); x <= inside.right(); ++x) {
                row.push_back(picture.pixel(x, y) | 0xff000000U);
            }
            if (row.size() >= 4) {
                rows.push_back(luminancePercentile(std::move(row), darkSide ? 0.1 : 0.9));
            }
        }
        if (rows.size() == 3) {
            bands.push_back(luminancePercentile(std::move(rows), 0.5));
        }
    }
    if (bands.empty()) {
        return std::nullopt;
    }
    return luminancePercentile(std::move(bands), darkSide ? 1 : 0);
}

} // namespace

TextOnGround measureText(const QImage& picture, const QRect& area, bool lightInk)
{
    TextOnGround measured;
    std::vector<QRgb> inside;
    std::map<QRgb, int> counts;
    const QRect within = area.intersected(picture.rect());
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            inside.push_back(picture.pixel(x, y) | 0xff000000U);
            ++counts[inside.back()];
        }
    }
    if (inside.size() < 3) {
        return measured;
    }
    const auto common = std::max_element(
        counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    measured.ground = common->first;
    // Where the ground varies (a photograph through glass) no colour holds much of the text's frame, and
    // the most common one may be the text's own: the ground is the hardest just around the text.
    if (static_cast<double>(common->second) < 0.3 * static_cast<double>(inside.size())) {
        if (const std::optional<QRgb> hardest = hardestGroundAround(picture, area, !lightInk)) {
            measured.ground = *hardest;
        }
    }
    // The text's core from the ink's side: the third strongest, so that one stray pixel does not count.
    const QRgb core = luminancePercentile(inside,
        lightInk ? 1 - 2.0 / static_cast<double>(inside.size() - 1) : 2.0 / static_cast<double>(inside.size() - 1));
    const bool beyond = lightInk ? luminanceOf(core) > luminanceOf(measured.ground)
                                 : luminanceOf(core) < luminanceOf(measured.ground);
    measured.contrast = beyond ? contrastRatio(QColor::fromRgb(core), QColor::fromRgb(measured.ground)) : 1;
    return measured;
}

void expectReadableTexts(const QImage& picture, const std::vector<ShownText>& texts)
{
    for (const ShownText& text : texts) {
        const TextOnGround measured = measureText(picture, text.frame, text.lightInk);
        EXPECT_GE(measured.contrast, text.large ? 3.0 : minimumTextContrast)
            << "\"" << text.words << "\" (ink " << text.opacity << ") on "
            << QColor(measured.ground).name().toStdString() << " at " << text.frame.x() << ", " << text.frame.y()
            << ": " << measured.contrast;
    }
}

bool publishRootPicture(const std::string& display, const std::string& path)
{
    X11RootDesktopPicture desktop({}, display);
    std::optional<DesktopPictureResult> result;
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await desktop.setPicture("screen", path)); }());
    return result && result->ok();
}

ComposedScreenTools composedScreenTools()
{
    ComposedScreenTools tools;
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox"}) {
        if (::access(tool, X_OK) != 0) {
            tools.missing = std::string(tool) + " is not installed";
            return tools;
        }
    }
    tools.xcompmgr = findProgram("xcompmgr");
    if (tools.xcompmgr.empty()) {
        tools.missing = "xcompmgr (tools/install-deps) is the compositing manager of this test";
    }
    return tools;
}

bool WindowPaints::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        const QRect area = static_cast<QPaintEvent*>(event)->rect();
        if (widget != nullptr && (aside == nullptr || widget->window() != aside)
            && (area.width() > 64 || area.height() > 64)) {
            ++paints;
            last = std::chrono::steady_clock::now();
        }
    }
    return false;
}

void WindowPaints::waitUntilDrawn(
    const QPointer<QWidget>& window, bool painted, int paintsBefore, std::optional<std::chrono::milliseconds> atMost)
{
    using namespace std::chrono_literals;
    const bool watched = window != nullptr;
    const auto began = std::chrono::steady_clock::now();
    runEventsWhile([&] {
        if ((watched && window == nullptr) || (atMost && std::chrono::steady_clock::now() - began >= *atMost)) {
            return false;
        }
        const QWindow* handle = watched ? window->window()->windowHandle() : nullptr;
        return (watched && (handle == nullptr || !handle->isExposed())) || (painted && paints == paintsBefore)
            || std::chrono::steady_clock::now() - last < 300ms;
    });
    if (xcb_connection_t* connection = x11Connection()) {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
}

namespace {

// A pixel of the root window as the X server holds it (the compositing manager's output, where one
// composes the screen); none without an answer.
std::optional<std::uint32_t> rootPixel(xcb_connection_t* connection, xcb_window_t root, int x, int y)
{
    const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), 1, 1, ~0U), nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_image_data(reply.get()), 4);
    return value & 0xffffffU;
}

// Waits until the screen's pixel at the top left corner is (or, with `shown` false, is no longer) `colour`,
// 30 s at most.
bool waitForCornerPixel(xcb_connection_t* connection, xcb_window_t root, std::uint32_t colour, bool shown)
{
    return waitUntil(
        [&] {
            const std::optional<std::uint32_t> pixel = rootPixel(connection, root, 0, 0);
            return pixel && (*pixel == colour) == shown;
        },
        std::chrono::seconds(30));
}

// Waits until the compositing manager has composed everything the X server had been asked to draw when
// this was called: a window of one pixel is shown in the top left corner and hidden again, and the
// manager, which takes the windows' damage in the order the server reports it, has drawn what the
// windows drew before once the screen shows the pixel, and what was beneath the pixel once it no longer
// does. Without a compositing manager the server draws the pixel itself.
bool waitForComposition(xcb_connection_t* connection, const xcb_screen_t& screen)
{
    constexpr std::uint32_t marker = 0x13f70bU;
    const xcb_window_t pixel = xcb_generate_id(connection);
    const std::uint32_t values[] = {marker, 1};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, pixel, screen.root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection, pixel);
    xcb_flush(connection);
    const bool shown = waitForCornerPixel(connection, screen.root, marker, true);
    xcb_destroy_window(connection, pixel);
    xcb_flush(connection);
    return waitForCornerPixel(connection, screen.root, marker, false) && shown;
}

} // namespace

QImage composedScreenPicture(const std::map<std::string, std::string>& display, const std::string& path)
{
    std::remove(path.c_str());
    const auto name = display.find("DISPLAY");
    if (name == display.end()) {
        return {};
    }
    xcb_connection_t* connection = xcb_connect(name->second.c_str(), nullptr);
    QImage picture;
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        // The root window's pixels as they are composed, read over the connection rather than by a tool
        // that starts, reads and encodes them anew for every picture.
        if (screen.root_depth == 24 && waitForComposition(connection, screen)) {
            const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(connection,
                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, 0, 0, screen.width_in_pixels,
                    screen.height_in_pixels, ~0U),
                nullptr));
            const int bytes = reply ? xcb_get_image_data_length(reply.get()) : 0;
            if (bytes == screen.width_in_pixels * screen.height_in_pixels * 4) {
                picture = QImage(xcb_get_image_data(reply.get()), screen.width_in_pixels, screen.height_in_pixels,
                    screen.width_in_pixels * 4, QImage::Format_RGB32)
                              .copy();
            }
        }
    }
    xcb_disconnect(connection);
    // Kept at the fastest compression: the default's took three times as long to write a busy
    // photograph's screen, once for every step of every ground.
    if (picture.isNull() || !picture.save(QString::fromStdString(path), "PNG", 80)) {
        return {};
    }
    return picture;
}

bool publishDarkRootPicture(const std::string& display, const testing::TemporaryDirectory& folder)
{
    return publishRootPicture(display, folder, QColor(7, 73, 89)); // Debian's dark teal
}

bool publishRootPicture(const std::string& display, const testing::TemporaryDirectory& folder, const QColor& colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    const std::string path = folder.file("picture-" + colour.name().mid(1).toStdString() + ".png");
    return image.save(QString::fromStdString(path)) && publishRootPicture(display, path);
}

} // namespace quillfen::testing
