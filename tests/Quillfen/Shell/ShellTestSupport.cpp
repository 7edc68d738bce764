#include "ShellTestSupport.h"

#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/ModelTestDoubles.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/QtWidgetTestApplication.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "platform/DesktopPicture/DesktopPictureBackends.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace quillfen::testing {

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

std::unique_ptr<AppModel> ShellModelFixture::makeModel()
{
    AppModelServices services = quillfen::testing::isolatedModelServices(clock, "/nonexistent/quillfen-shell-tests");
    services.defaults = defaults;
    services.powerController = std::make_shared<SharedPowerController>(powerController);
    services.processLauncher = launcher;
    services.loginItemService = loginItems;
    return std::make_unique<AppModel>(std::move(services));
}

void reportShownTexts(QWidget& window)
{
    const auto add = [](const QWidget& widget, const QString& text) {
        const QString words = text.trimmed();
        if (words.isEmpty() || (words.size() <= 2 && !words.front().isLetterOrNumber()) || !widget.isVisible()
            || !widget.isEnabled() || widget.visibleRegion().boundingRect().width() < 4
            || widget.visibleRegion().boundingRect().height() < 4) {
            return;
        }
        // The part of it that shows (a scrolled list shows part of its rows).
        const QRect shown = widget.visibleRegion().boundingRect();
        const QRect frame(widget.mapToGlobal(shown.topLeft()), shown.size());
        const QFontInfo font(widget.font());
        const bool large = font.pixelSize() >= 24 || (font.bold() && font.pixelSize() >= 19);
        // The opacity of its ink, as its style gives it.
        const_cast<QWidget&>(widget).ensurePolished();
        const double opacity = widget.palette().color(widget.foregroundRole()).alphaF();
        QString oneLine = words.left(40);
        oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::cout << "TEXT " << frame.x() << ' ' << frame.y() << ' ' << frame.width() << ' ' << frame.height() << ' '
                  << large << ' ' << opacity << ' ' << oneLine.toStdString() << std::endl;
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
    in >> x >> y >> width >> height >> text.large >> text.opacity;
    std::getline(in, text.words);
    text.frame = QRect(x, y, width, height);
    return text;
}

void expectReadableTexts(const QImage& picture, const std::vector<ShownText>& texts)
{
    for (const ShownText& text : texts) {
        const QRgb ground = mostCommonColour(picture, text.frame);
        const double contrast = textContrast(picture, text.frame, ground);
        EXPECT_GE(contrast, text.large ? 3.0 : minimumTextContrast)
            << "\"" << text.words << "\" (ink " << text.opacity << ") on " << QColor(ground).name().toStdString()
            << " at " << text.frame.x() << ", " << text.frame.y();
    }
}

QRgb mostCommonColour(const QImage& picture, const QRect& area)
{
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[picture.pixel(x, y) | 0xff000000U];
        }
    }
    return counts.empty() ? 0 : std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
    })->first;
}

double textContrast(const QImage& picture, const QRect& area, QRgb ground)
{
    std::vector<double> contrasts;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            contrasts.push_back(contrastRatio(QColor::fromRgb(picture.pixel(x, y)), QColor::fromRgb(ground)));
        }
    }
    if (contrasts.size() < 3) {
        return 1;
    }
    std::nth_element(contrasts.begin(), contrasts.begin() + 2, contrasts.end(), std::greater<>());
    return contrasts[2];
}

bool publishDarkRootPicture(const std::string& display, const testing::TemporaryDirectory& folder)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(7, 73, 89)); // Debian's dark teal
    const std::string path = folder.file("dark.png");
    if (!image.save(QString::fromStdString(path))) {
        return false;
    }
    X11RootDesktopPicture desktop({}, display);
    std::optional<DesktopPictureResult> result;
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await desktop.setPicture("screen", path)); }());
    return result && result->ok();
}

} // namespace quillfen::testing
