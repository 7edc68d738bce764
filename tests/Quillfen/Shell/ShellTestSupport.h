#pragma once

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "platform/LoginItem/FakeLoginItemService.h"
#include "platform/Process/FakeProcessLauncher.h"
#include "tests/support/FakePowerBackend.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRgb>
#include <QWidget>
#include <chrono>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QColor;
class QImage;
class QString;
class QWidget;

namespace quillfen {
class TopEdgeMovableDesktopPanel;
}

namespace quillfen::testing {

// The shown top-level desktop panel of this object name, waiting on the event loop until it shows
// (10 s at most); none when it does not.
TopEdgeMovableDesktopPanel* waitForVisiblePanel(const QString& objectName);

// A left-button click in the middle of `widget` (a checkbox: of its box), as the window system would
// deliver it.
void click(QWidget* widget);

// Every one-line label and every button under `root` shown at full length: a label as wide as its text,
// a button as wide as it asks to be.
void expectWholeWords(const QWidget& root);

// Prints a line "TEXT x y width height large opacity light words" for every text `window` shows (labels and
// enabled buttons with words), in root coordinates: large is 1 for large text (24 pixels, or 19 bold),
// opacity and light (1 for light ink) those of its ink as it paints it, or, for a button that paints no title
// itself, as the widget under it paints its title there, else as its style gives it. For a parent that
// measures them on a picture of the screen.
void reportShownTexts(QWidget& window);

// Prints such a line for every text the widgets under `window` paint themselves (all but labels and
// buttons, which reportShownTexts names): each run of text they hand to their painter, where it lands
// and in the opacity of its pen, recorded by painting each widget once more, alone, into a recorder.
void reportPaintedTexts(QWidget& window);

// A text a child reported with reportShownTexts or reportPaintedTexts.
struct ShownText {
    QRect frame;
    bool large = false;
    double opacity = 1;
    bool lightInk = false;
    std::string words;
};
// The text of a "TEXT ..." line; none for another line.
std::optional<ShownText> shownTextOf(const std::string& line);
// A text in `area` of `picture`, in light or dark ink, against its ground: the ground where it is hardest
// to read (its most common colour, or where the ground varies, as a photograph does through glass, the
// ground just above and below the text nearest its ink) and the contrast of the text's strongest pixels
// (the cores of its glyphs, the third strongest so that one stray pixel does not count) with it; 1 where
// none stands out on the ink's side.
struct TextOnGround {
    QRgb ground = 0;
    double contrast = 1;
};
TextOnGround measureText(const QImage& picture, const QRect& area, bool lightInk);
// Every one of `texts` reaches 4.5:1 (large text 3:1) on the ground it lies on in `picture`, a picture of
// the screen as it is composed, however faint its ink.
void expectReadableTexts(const QImage& picture, const std::vector<ShownText>& texts);

// The tools of a composed screen's picture: the virtual X server, its window manager and the
// compositing manager (xcompmgr, found on the path). `missing` names the first one not installed.
struct ComposedScreenTools {
    std::string xcompmgr;
    std::string missing;
};
ComposedScreenTools composedScreenTools();

// The paints of a child's windows but one (a wallpaper's, which moves on its own), as they happen,
// installed on the application as an event filter. A paint of a small square alone goes uncounted: a
// card's spinner (the battery graph's, waiting for its first sample) draws its square again eight times
// a second, and with it what lies beneath it.
struct WindowPaints : QObject {
    QPointer<QWidget> aside;
    int paints = 0;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Runs the event loop until the windows have drawn what they were changed to show: until `window` (if
    // any) is exposed, a window has painted since `paintsBefore` (with `painted`), and then none has
    // painted for a moment, longer than a clear window waits to measure its glass after a move. Then the X
    // server has taken all they drew, and the compositing manager has heard of it. A window that closes
    // meanwhile ends the wait, and so does `atMost` (when given) since the wait began: a window whose
    // views move on their own (a wind map's particles) paints all the time.
    void waitUntilDrawn(const QPointer<QWidget>& window, bool painted, int paintsBefore,
        std::optional<std::chrono::milliseconds> atMost = std::nullopt);
};

// A picture of the whole screen of `display` (its environment) as it is composed, once the compositing
// manager has composed all that the windows had drawn, saved into `path` (kept there as a test
// artifact); null when none could be taken.
QImage composedScreenPicture(const std::map<std::string, std::string>& display, const std::string& path);

class TemporaryDirectory;
// Publishes a picture of one colour as the root window's on `display`; false on failure.
bool publishRootPicture(const std::string& display, const TemporaryDirectory& folder, const QColor& colour);
// Publishes the picture in the file `path` as the root window's on `display`, as a desktop does (scaled
// to cover the screen); false on failure.
bool publishRootPicture(const std::string& display, const std::string& path);
// Publishes a dark picture (Debian's dark teal) as the root window's on `display`; false on failure.
bool publishDarkRootPicture(const std::string& display, const TemporaryDirectory& folder);

// The variables that give the outside services' addresses, and the closed port on this computer they
// point at unless a test gives the service a peer: a test never asks the internet.
inline constexpr const char* outsideServiceVariables[] = {"HALVANE_OPEN_METEO_URL", "HALVANE_OPEN_METEO_GEOCODING_URL",
    "HALVANE_JMA_URL", "HALVANE_JMA_DATA_URL", "HALVANE_GFS_URL", "HALVANE_NOAA_TIDES_URL", "HALVANE_USGS_URL",
    "HALVANE_PODCAST_DIRECTORY_URL", "HALVANE_AVIATIONSTACK_URL", "HALVANE_X_API_URL", "HALVANE_VOCABULARY_AUDIO_URL"};
inline constexpr const char* closedServiceAddress = "http://127.0.0.1:9";

// The widget application of the shell's tests (offscreen platform), with every outside service that is
// not given another address at the closed port. Tests that build views call it.
void ensureShellTestApplication();

// An application model over fakes: in-memory settings, a fake power machine, a manual clock, a fake
// process launcher and a fixed temperature reading.
struct ShellModelFixture {
    ShellModelFixture();
    // Lets the tasks of the models made here end, so none outlives the test.
    ~ShellModelFixture();
    // `adjust`, when given, changes the services before the model is made (a catalogue of its own).
    std::unique_ptr<AppModel> makeModel(const std::function<void(AppModelServices&)>& adjust = {});

    std::shared_ptr<SettingsStore> defaults;
    std::shared_ptr<FakePowerBackend> powerBackend = std::make_shared<FakePowerBackend>();
    std::shared_ptr<PowerController> powerController = std::make_shared<PowerController>(powerBackend);
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeProcessLauncher> launcher = std::make_shared<FakeProcessLauncher>();
    std::shared_ptr<FakeLoginItemService> loginItems = std::make_shared<FakeLoginItemService>();
};

} // namespace quillfen::testing
