// The 31-band equaliser graph: presses, drags and double-clicks on its canvas report bands and gains
// to the owner, and the bars and curve follow the gains it is given.
#include "Quillfen/VideoEditor/Views/VideoEditorEqualizerGraph.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <QImage>
#include <QLayout>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillfen::equalizer_graph_test {

namespace {

void mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// What the graph told its owner, in order: "set band gain", "commit", "reset".
struct Calls {
    std::vector<std::string> log;
    std::vector<std::pair<int, double>> gains;

    void attach(VideoEditorEqualizerGraph& graph)
    {
        graph.onSetGain = [this](int band, double gain) {
            gains.emplace_back(band, gain);
            log.push_back("set " + std::to_string(band));
        };
        graph.onCommit = [this] { log.emplace_back("commit"); };
        graph.onReset = [this] { log.emplace_back("reset"); };
    }
};

// A graph whose canvas is 600 x 150 points.
struct Graph {
    VideoEditorEqualizerGraph graph;
    QWidget& canvas = *graph.canvas();
    Calls calls;

    Graph()
    {
        graph.resize(600, 240);
        canvas.resize(600, 150);
        calls.attach(graph);
    }
};

} // namespace

TEST(VideoEditorEqualizerGraph, APressReportsTheBandAndGainUnderThePointer)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    struct Case {
        QPointF at;
        int band;
        double gain;
        const char* what;
    };
    for (const Case& c : {Case{{0, 75}, 0, 0, "left edge, mid-height: band 0 at 0 dB"},
             Case{{600, 0}, 30, 12, "right edge, top edge"}, Case{{10, 150}, 1, -12, "1/60 of the width rounds up"},
             Case{{9.9, 37.5}, 0, 6, "just short of 1/60 stays on band 0"},
             Case{{290, 112.5}, 15, -6, "the middle band owns its half-step to the left"},
             Case{{-40, -30}, 0, 12, "left of and above the canvas: the edges"},
             Case{{700, 400}, 30, -12, "right of and below the canvas"}}) {
        Graph g;
        mouse(g.canvas, QEvent::MouseButtonPress, c.at, Qt::LeftButton);
        ASSERT_EQ(g.calls.gains.size(), 1u) << c.what;
        EXPECT_EQ(g.calls.gains[0].first, c.band) << c.what;
        EXPECT_DOUBLE_EQ(g.calls.gains[0].second, c.gain) << c.what;
    }
    EXPECT_FALSE(VideoEditorEqualizerGraph::bandAndGain({10, 10}, {0, 150})) << "an empty canvas asks for nothing";
}

TEST(VideoEditorEqualizerGraph, ADragPaintsTheBandsItPassesAndCommitsOnceAtTheEnd)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    Graph g;
    mouse(g.canvas, QEvent::MouseButtonPress, {100, 75}, Qt::LeftButton);
    mouse(g.canvas, QEvent::MouseMove, {120, 0}, Qt::LeftButton);
    mouse(g.canvas, QEvent::MouseMove, {160, -50}, Qt::LeftButton); // dragged above the graph
    mouse(g.canvas, QEvent::MouseButtonRelease, {160, -50}, Qt::NoButton);
    mouse(g.canvas, QEvent::MouseMove, {300, 20}, Qt::NoButton); // hovering after the drag
    EXPECT_EQ(g.calls.log, (std::vector<std::string>{"set 5", "set 6", "set 8", "commit"}));
    EXPECT_DOUBLE_EQ(g.calls.gains.back().second, 12);

    // A double-click sets and commits the band under the pointer before it resets; its release ends
    // nothing more.
    Graph d;
    mouse(d.canvas, QEvent::MouseButtonPress, {300, 30}, Qt::LeftButton);
    mouse(d.canvas, QEvent::MouseButtonRelease, {300, 30}, Qt::NoButton);
    mouse(d.canvas, QEvent::MouseButtonDblClick, {300, 30}, Qt::LeftButton);
    mouse(d.canvas, QEvent::MouseButtonRelease, {300, 30}, Qt::NoButton);
    EXPECT_EQ(d.calls.log, (std::vector<std::string>{"set 15", "commit", "set 15", "commit", "reset"}));

    Graph r;
    auto* reset = r.graph.findChild<QToolButton*>(QStringLiteral("equalizerReset"));
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->text().endsWith(QStringLiteral("Reset")));
    reset->click();
    EXPECT_EQ(r.calls.log, std::vector<std::string>{"reset"});
}

TEST(VideoEditorEqualizerGraph, BarsAndCurveFollowTheGains)
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
    const QColor background(20, 20, 20);
    const auto draw = [&](const VideoEditorEqualizer& equalizer, int width) {
        VideoEditorEqualizerGraph graph;
        graph.setColors(QColor(255, 255, 255), QColor(255, 0, 0));
        graph.setEqualizer(equalizer);
        graph.resize(width, 240);
        graph.layout()->activate();
        EXPECT_EQ(graph.canvas()->size(), QSize(width, 150));
        QImage image(graph.canvas()->size(), QImage::Format_ARGB32);
        image.fill(background);
        graph.canvas()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const auto reddish = [](QColor c) { return c.red() > c.green() + 30; };
    // How many pixels of row `y` around `x` the red of a bar covers.
    const auto barRun = [&](const QImage& image, int x, int y) {
        int run = 0;
        for (int dx = -6; dx <= 6; ++dx)
            run += reddish(image.pixelColor(x + dx, y)) ? 1 : 0;
        return run;
    };

    // Every band at +12 dB: bars from the centre line to the top edge, the curve along the top.
    VideoEditorEqualizer raised;
    raised.gains.assign(31, 12.0);
    const QImage wide = draw(raised, 775);
    const int middleBar = 775 * 15 / 30;
    EXPECT_GE(barRun(wide, middleBar, 40), 5) << "775 points wide: 5-point bars";
    EXPECT_LE(barRun(wide, middleBar, 40), 6);
    EXPECT_FALSE(reddish(wide.pixelColor(middleBar, 110))) << "nothing below the centre for a raised band";
    EXPECT_TRUE(reddish(wide.pixelColor(middleBar + 12, 0))) << "the curve along the top edge";
    const QImage narrow = draw(raised, 300);
    EXPECT_GE(barRun(narrow, 150, 40), 2) << "under 310 points: 2-point bars";
    EXPECT_LE(barRun(narrow, 150, 40), 3);

    // An equaliser of five gains, all at -12 dB, draws the bands it lacks at 0 dB: bars to the bottom on
    // the left, the curve along the centre line on the right.
    VideoEditorEqualizer shortList;
    shortList.gains.assign(5, -12.0);
    const QImage partial = draw(shortList, 600);
    EXPECT_TRUE(reddish(partial.pixelColor(40, 148))) << "band 2 at -12 dB reaches the bottom";
    EXPECT_TRUE(reddish(partial.pixelColor(450, 75))) << "band 22 and on at 0 dB: the curve on the centre line";
    EXPECT_FALSE(reddish(partial.pixelColor(450, 100)));
}

} // namespace quillfen::equalizer_graph_test
