// The synthesizer's card, its expanded view and its Dera Dovodov view on a virtual X display, with a
// screenshot of each kept under the build folder's test-artifacts.
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/Synth/Views/DesktopSynthesizerModule.h"
#include "Quillfen/Synth/Views/SynthControls.h"
#include "Quillfen/Synth/Views/SynthLargeViews.h"
#include "Quillfen/Synth/Views/SynthesizerViewsRegistration.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/CardFrameCheck.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/ScreenshotChild.h"
#include "tests/support/SingleCardColumn.h"

#include "SynthViewsTestModel.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace quillfen;

namespace synth_views_screenshot_test {

// Tells the child run from the parent's. Its value is also a name stem: the child adds ".1", ".2"
// and so on to form the name it passes to waitForParent().
constexpr const char* childVariable = "QUILLFEN_SYNTH_VIEWS_SCREENSHOT_CHILD";

// A dark desktop behind the views.
class DarkDesktop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // One flat colour over the whole window, so whatever the views draw on top stands out
        // against it.
        QPainter painter(this);
        painter.fillRect(rect(), QColor(24, 30, 42));
    }
};

// Every element the card shows, by its role.
void expectCardElements(QWidget& card)
{
    // The elements are found by object name, so renaming one in the views has to be followed here.
    EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("synthPresetMenu")), nullptr);
    EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("synthOctaveButton")), nullptr);
    EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("synthTracksButton")), nullptr);
    EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("synthExpandButton")), nullptr);
    EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("synthFullDesktopButton")), nullptr);
    EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("synthSignalLine")), nullptr);
    EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("synthMiniKeyboard")), nullptr);
    EXPECT_EQ(card.findChildren<QSlider*>().size(), 3);
    auto* midi = card.findChild<QLabel*>(QStringLiteral("synthMIDIStatus"));
    // The text is read just below, so a missing label has to end this function first.
    ASSERT_NE(midi, nullptr);
    // Expects the caller to have announced exactly one MIDI source.
    EXPECT_EQ(midi->text(), QStringLiteral("1 MIDI"));
}

// In a dashboard card, at every font size, the header's controls share the card's title row and the
// keyboard shows whole within the card.
TEST(SynthViewsScreenshot, TheKeyboardShowsWholeInTheDashboardsCard)
{
    for (const AppFontSize size : {AppFontSize::standard, AppFontSize::large}) {
        // Each text size gets a model of its own, so nothing set in one round reaches the next.
        synthviewstesting::SynthViewsTestModel fixture;
        AppModel& model = *fixture.model;
        // The cards have to be registered before the column is built, as the column asks for the
        // synthesizer's content by its module.
        registerSynthesizerCards();
        model.showsDesktopTemperaturePanel = true;
        model.showsSynthesizerModule = true;
        model.appFontSize = size;
        quillfen::testing::SingleCardColumn shown(model, DesktopModule::synthesizer);
        DesktopModuleCard* card = shown.card();
        ASSERT_NE(card, nullptr);
        const auto* content = card->findChild<DesktopSynthesizerModule*>();
        ASSERT_NE(content, nullptr);
        for (const std::string& problem : quillfen::testing::cardFrameProblems(card, content))
            ADD_FAILURE() << rawValue(size) << ": " << problem;
        const QWidget* keyboard = content->keyboard();
        // The keyboard's place is turned into the card's own coordinates, as it may sit several
        // widgets deep. Containing the whole rectangle catches keys cut off at any side, not just
        // at the bottom.
        const QRect keys(keyboard->mapTo(card, QPoint(0, 0)), keyboard->size());
        EXPECT_TRUE(card->rect().contains(keys)) << rawValue(size) << ": the keyboard ends at " << keys.bottom();
        EXPECT_LT(content->expandButton()->mapTo(card, QPoint(0, 0)).y(), 20) << "in the title row";
        // The title row reads "SYNTH" after the piano keys' symbol, which takes room of its own.
        const auto* title = card->findChild<DesktopModuleTitle*>();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->title(), QStringLiteral("SYNTH"));
        EXPECT_EQ(title->systemImage().value_or(QString()), QStringLiteral("pianokeys"));
        // The same title without a symbol, in the same palette and font scale, so that any
        // difference in width comes from the symbol. The checks of the name above would still pass
        // if the symbol took no room.
        const DesktopModuleTitle bare(
            QStringLiteral("SYNTH"), std::nullopt, shown.column().palette(), shown.column().fontScale());
        EXPECT_GT(title->sizeHint().width(), bare.sizeHint().width()) << "the symbol is laid out before the title";
        // Switched off while the card and the model both still exist; they go at the end of the
        // round.
        model.synthesizer().setActive(false);
    }
}

TEST(SynthViewsScreenshot, ChildShowsTheCardAndTheLargeViews)
{
    // In a plain run of the whole suite the variable is missing and the test skips, since no
    // parent would be there to take pictures or answer.
    const char* done = std::getenv(childVariable);
    if (done == nullptr) {
        GTEST_SKIP() << "runs as the child of CardAndLargeViewsOnAVirtualDisplay";
    }
    synthviewstesting::SynthViewsTestModel fixture;
    AppModel& model = *fixture.model;
    model.usesDarkDesktopAppearance = true;
    SynthesizerService& synth = model.synthesizer();
    // One source, which gives the "1 MIDI" that expectCardElements() looks for and the source
    // count in the expanded view's line.
    synth.updateMIDISources({"Keystation 49"});
    synth.applyFactoryPreset(synthFactoryPresets().front().id);
    // A chord held while the sound output renders: the meter, the lit keys and the ripples are real.
    synth.setActive(true);
    for (const int note : {60, 64, 67}) {
        synth.pressNote(note, 104);
    }
    QTimer output;
    // The fake output renders when it is pulled, so the timer plays the part of the sound card:
    // 1600 every 33 ms is roughly 48000 a second.
    QObject::connect(&output, &QTimer::timeout, [&fixture] { fixture.audio->pull(1600); });
    output.start(33);
    // About nine pulls happen before any view exists, so the first picture already has sound to
    // show.
    quillfen::testing::runEventsFor(std::chrono::milliseconds(300));

    registerSynthesizerCards();
    // The card as the dashboard shows it, in a column of its own.
    model.showsDesktopTemperaturePanel = true;
    model.showsSynthesizerModule = true;
    // The host is declared before the column that lives in it, so the column is destroyed first.
    DarkDesktop cardHost;
    cardHost.setWindowTitle(QStringLiteral("Synthesizer card"));
    cardHost.resize(400, 260);
    cardHost.show();
    quillfen::testing::SingleCardColumn column(model, DesktopModule::synthesizer, &cardHost);
    column.column().move(10, 20);
    synthviewstesting::processSynthEvents();
    // The card is used through a reference next, so the test ends here if the column made none.
    ASSERT_NE(column.card(), nullptr);
    expectCardElements(*column.card());

    model.synthesizerIsExpanded = true;
    DarkDesktop expandedHost;
    expandedHost.setWindowTitle(QStringLiteral("Expanded synthesizer"));
    expandedHost.resize(760, 500);
    auto* expandedLayout = new QVBoxLayout(&expandedHost);
    expandedLayout->setContentsMargins(0, 0, 0, 0);
    // The host is the parent and deletes the view; the same holds for the layouts and for the full
    // view below.
    auto* expanded = new ExpandedSynthesizerRoot(model, &expandedHost);
    expandedLayout->addWidget(expanded);

    DarkDesktop fullHost;
    fullHost.setWindowTitle(QStringLiteral("Dera Dovodov synthesizer"));
    fullHost.resize(1280, 800);
    auto* fullLayout = new QVBoxLayout(&fullHost);
    fullLayout->setContentsMargins(0, 0, 0, 0);

    // Each entry is a window and what has to happen just before it is shown. The full view is made
    // in its own step because opening the module on the full desktop makes the expanded layout
    // give way, which would spoil the second picture if done earlier.
    const std::vector<std::pair<QWidget*, std::function<void()>>> steps{
        {&cardHost, [] {}},
        {&expandedHost,
            [expanded] {
                EXPECT_NE(expanded->backdrop(), nullptr);
                EXPECT_NE(expanded->findChild<QWidget*>(QStringLiteral("synthControlGrid")), nullptr);
                EXPECT_NE(expanded->findChild<QWidget*>(QStringLiteral("synthKeyboardHint")), nullptr);
                EXPECT_EQ(expanded->findChild<QLabel*>(QStringLiteral("synthMIDILine"))->text(),
                    QStringLiteral("OMNI MIDI · 1 SOURCE(S)"));
            }},
        {&fullHost,
            [&model, &fullHost, fullLayout] {
                model.showFullDesktopModule(DesktopModule::synthesizer);
                auto* full = new FullDesktopSynthesizerView(model, &fullHost);
                fullLayout->addWidget(full);
            }},
    };
    for (int step = 0; step < static_cast<int>(steps.size()); ++step) {
        QWidget* shown = steps[step].first;
        // The preparation runs before show(), so the window appears with its content in place and
        // has 900 ms to settle.
        steps[step].second();
        shown->show();
        quillfen::testing::runEventsFor(std::chrono::milliseconds(900));
        // The window's id tells the parent what to capture. std::endl flushes the line, which has
        // to be out before the child stops to wait.
        std::cout << "READY " << shown->winId() << std::endl;
        // Counted from 1: the card waits on ".1", the expanded view on ".2" and the full view on
        // ".3". The window stays up until the wait is over and is then hidden, so it cannot cover
        // the next one.
        quillfen::testing::waitForParent(std::string(done) + "." + std::to_string(step + 1));
        shown->hide();
    }
    // The pulls stop before the synthesizer is switched off, so no tick reaches the output
    // afterwards.
    output.stop();
    synth.setActive(false);
}

// The picture is not one flat colour: something was drawn on the desktop.
void expectDrawn(const std::filesystem::path& picture)
{
    QImage image(QString::fromStdString(picture.string()));
    ASSERT_FALSE(image.isNull());
    // A pixel near the corner stands for the background. Around the cards this is the dark
    // desktop, as they are set in by at least 10 points.
    const QRgb ground = image.pixel(2, 2);
    int differing = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            differing += image.pixel(x, y) != ground ? 1 : 0;
        }
    }
    // Every second pixel in both directions is a quarter of the picture, so the bound is one in a
    // hundred of those looked at. For 400 × 260 that is more than 260 of 26000.
    EXPECT_GT(differing, image.width() * image.height() / 400) << picture;
}

TEST(SynthViewsScreenshot, CardAndLargeViewsOnAVirtualDisplay)
{
    // The variable is set in the child, so skipping here keeps a child from starting children of
    // its own.
    if (std::getenv(childVariable) != nullptr) {
        GTEST_SKIP();
    }
    // The file names stand in the order of the child's steps; a step added there needs a name in
    // the same place here.
    quillfen::testing::captureChildPictures("SynthViewsScreenshot.ChildShowsTheCardAndTheLargeViews", childVariable,
        {std::string("synthesizer-card.png"), std::string("synthesizer-expanded.png"),
            std::string("synthesizer-full-desktop.png")},
        3000, {}, expectDrawn);
}

// A variable of its own, so that starting one child test does not wake the other.
constexpr const char* statesChildVariable = "QUILLFEN_SYNTH_CARD_STATES_SCREENSHOT_CHILD";

// The card idle, while a take records with a chord held, and holding the take: every control stays
// inside the card at each, at the normal and the largest text size.
TEST(SynthViewsScreenshot, ChildShowsTheCardAtEachState)
{
    const char* done = std::getenv(statesChildVariable);
    if (done == nullptr)
        GTEST_SKIP() << "runs as the child of CardStatesOnAVirtualDisplay";
    synthviewstesting::SynthViewsTestModel fixture;
    AppModel& model = *fixture.model;
    model.usesDarkDesktopAppearance = true;
    SynthesizerService& synth = model.synthesizer();
    registerSynthesizerCards();
    QTimer output;
    QObject::connect(&output, &QTimer::timeout, [&fixture] { fixture.audio->pull(1600); });
    output.start(33);

    // The hosts own the windows and, as parents, the cards in them. Both lists are filled
    // together, so the same index means the same size.
    std::vector<std::unique_ptr<DarkDesktop>> hosts;
    std::vector<QWidget*> cards;
    for (const double scale : {1.0, 1.36}) {
        auto host = std::make_unique<DarkDesktop>();
        host->setWindowTitle(QStringLiteral("Synthesizer card"));
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(10, 20, 10, 20);
        const DesktopModuleContentContext context{model, DesktopDashboardPalette::darkWallpaper(), scale};
        QWidget* card = makeDesktopModuleContent(DesktopModule::synthesizer, context, host.get());
        ASSERT_NE(card, nullptr);
        layout->addWidget(card);
        layout->addStretch(1);
        // The card's 330 × 174 grows with the scale; the margins take 20 across and 40 down, which
        // leaves 20 spare below. At 1.0 the window is 350 × 234, at 1.36 it is 468 × 296,
        // fractions being cut off.
        host->resize(static_cast<int>(330 * scale) + 20, static_cast<int>(174 * scale) + 60);
        cards.push_back(card);
        hosts.push_back(std::move(host));
    }
    // The states build on each other and have to run in this order: the third ends the take that
    // the second began.
    const std::vector<std::function<void()>> states{
        [] {},
        [&synth] {
            // Recording is refused while the synthesizer is inactive. Nothing here switches it on
            // directly: a card does so when it is shown, which has happened in the idle state.
            synth.recordSelectedTrack();
            for (const int note : {60, 64, 67})
                synth.pressNote(note, 104);
        },
        [&synth] {
            // The keys are let go before the take is stopped, so the chord's notes are complete
            // when they are counted.
            for (const int note : {60, 64, 67})
                synth.releaseNote(note);
            synth.togglePlayback();
            EXPECT_GT(synth.studioStatus.peek().tracks[0].noteCount, 0) << "the take is held";
        },
        // The start could not read the studio kept from the last run: the card says so in the signal
        // line's place, at the card's own height.
        [&synth] {
            synth.keptStudioNotice = std::optional<std::string>("The studio's tracks of the last run could not be "
                                                                "read. They were set aside, as they were: Tracks and "
                                                                "effects says where.");
        },
    };
    // Counts across states and sizes, up to 4 × 2 = 8, to match the parent's list of names.
    int picture = 0;
    for (std::size_t state = 0; state < states.size(); ++state) {
        // Applied once for both sizes, since both cards show the same synthesizer; inside the
        // inner loop it would start and stop the take twice.
        states[state]();
        for (std::size_t size = 0; size < hosts.size(); ++size) {
            hosts[size]->show();
            quillfen::testing::runEventsFor(std::chrono::milliseconds(600));
            const auto outside = quillfen::testing::cardFrameProblems(cards[size], nullptr);
            // The message after << is built when the check fails, so front() is reached just when
            // there is a problem to name.
            EXPECT_TRUE(outside.empty()) << "state " << state << ", size " << size << ": " << outside.front();
            EXPECT_LE(cards[size]->height(), hosts[size]->height()) << "the card fits its place";
            // True in the last state alone, where the notice has to stand in for the signal line
            // and not appear beside it.
            if (synth.keptStudioNotice.peek()) {
                auto* notice = cards[size]->findChild<QLabel*>(QStringLiteral("synthKeptStudioNotice"));
                ASSERT_NE(notice, nullptr);
                EXPECT_TRUE(notice->isVisible());
                EXPECT_TRUE(notice->text().startsWith(QStringLiteral("The studio's tracks of the last run")));
                EXPECT_FALSE(cards[size]->findChild<QWidget*>(QStringLiteral("synthSignalLine"))->isVisible());
            }
            std::cout << "READY " << hosts[size]->winId() << std::endl;
            quillfen::testing::waitForParent(std::string(done) + "." + std::to_string(++picture));
            hosts[size]->hide();
        }
    }
    output.stop();
    synth.setActive(false);
}

TEST(SynthViewsScreenshot, CardStatesOnAVirtualDisplay)
{
    if (std::getenv(statesChildVariable) != nullptr)
        GTEST_SKIP();
    std::vector<std::string> names;
    // State outside, size inside, as in the child's loops: idle, idle-large-text, recording and so
    // on. Swapping the loops on one side would put the pictures under the wrong names.
    for (const char* state : {"idle", "recording", "with-take", "kept-studio-unread"})
        for (const char* size : {"", "-large-text"})
            names.push_back(std::string("synthesizer-card-") + state + size + ".png");
    quillfen::testing::captureChildPictures(
        "SynthViewsScreenshot.ChildShowsTheCardAtEachState", statesChildVariable, names, 3000, {}, expectDrawn);
}

} // namespace synth_views_screenshot_test
