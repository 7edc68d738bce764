/*
 * Ties the application model to the panels, wallpapers, status item, updates, usage counting and
 * first-run tour over the life of the process. The constructor fills in missing parts and
 * publishes the shared objects, and applicationDidFinishLaunching() starts the services. connect()
 * then installs a model, pushes its present state and sets handlers that forward later changes.
 * Handlers that can outlive their target hold weak pointers and check them at each call. Automatic
 * wallpaper changes run as tasks, one after another, and are held back while the first-run tour is
 * under way. applicationWillTerminate() takes things down once, in a fixed order.
 */
#include "Quillfen/Shell/Views/ApplicationLifecycle.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/UsageRegionHook.h"
#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Onboarding/Views/DesktopOnboardingController.h"
#include "Quillfen/Shell/ShellText.h"
#include "Quillfen/Shell/Views/DesktopUpdateButton.h"
#include "Quillfen/Shell/Views/HalvaneStatusItemController.h"
#include "Quillfen/Shell/Views/UsageRegion.h"
#include "core/power/PowerController.h"
#include "platform/Appearance/SystemAppearance.h"

#include <QApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <utility>

QUILLFEN_LOGGING_CATEGORY(lcApplicationLifecycle, "AppDelegate")

namespace quillfen {

namespace {

QPointer<AppModel>& processModel()
{
    // Becomes null by itself when the model is destroyed, so sharedModel() and the termination
    // code do not see a dangling pointer.
    static QPointer<AppModel> model;
    return model;
}

// Stored as true when the tour is dismissed; while it is unset, connect() treats the tour as still
// to come.
constexpr const char* wallpaperRecommendationKey = "halvaneHasShownWallpaperRecommendation";

} // namespace

void UnavailableDesktopPanels::install(AppModel&)
{
    qCInfo(lcApplicationLifecycle) << "The desktop dashboard panels are not available in this build.";
}

void UnavailableDesktopWallpapers::install(AppModel&)
{
    qCInfo(lcApplicationLifecycle) << "The desktop wallpaper layers are not available in this build.";
}

bool UnavailableDesktopWallpapers::setTintDashboardVisible(bool visible)
{
    // The flag is tracked although nothing is drawn, so callers get the same answer about a change
    // as from a real implementation.
    const bool changed = m_tintDashboardVisible != visible;
    m_tintDashboardVisible = visible;
    return changed;
}

ApplicationLifecycle::ApplicationLifecycle(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (!m_options.panels) {
        m_options.panels = std::make_unique<UnavailableDesktopPanels>();
    }
    if (!m_options.wallpapers) {
        m_options.wallpapers = std::make_unique<UnavailableDesktopWallpapers>();
    }
    if (m_options.analytics) {
        UsageAnalytics::setShared(m_options.analytics.get());
        // Module views place their usage markers; the program's clicks reach them.
        setUsageRegionFactory(
            [](DesktopModule module, QWidget* owner) -> QWidget* { return new UsageRegion(module, owner); });
        // This object is the monitor's parent, so the monitor is deleted with it and Qt then drops
        // the event filter. The application object must exist before this constructor runs.
        qApp->installEventFilter(new UsageClickMonitor(this));
    }
    if (m_options.updates) {
        AppUpdateController::setShared(m_options.updates.get());
        offerUpdatesToDashboard(m_options.updates.get());
        m_options.updates->recordUpdateError = [] {
            // Looked up at the time of the error, so without shared analytics the error is simply
            // not counted.
            if (UsageAnalytics* analytics = UsageAnalytics::shared()) {
                analytics->record(UsageAnalyticsEvent::error(UsageErrorCategory::update), Date::now());
            }
        };
        m_options.updates->openURL
            = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    }
    // Filled in when absent, because termination calls it without a check.
    if (!m_options.restoreClosedLidSleep) {
        m_options.restoreClosedLidSleep = [] {
            PowerController controller;
            (void)controller.restoreClosedLidSleep();
        };
    }
}

ApplicationLifecycle::~ApplicationLifecycle()
{
    m_automaticWallpaperTask.cancel();
    // The dashboard loses its pointer to the update controller before the member that owns the
    // controller is destroyed.
    if (m_options.updates) {
        offerUpdatesToDashboard(nullptr);
        // Cleared only if it is still this object's controller; another one may have been made the
        // shared one since.
        if (AppUpdateController::shared() == m_options.updates.get()) {
            AppUpdateController::setShared(nullptr);
        }
    }
    // The process's shared objects go with their owner rather than pointing at what is gone.
    if (m_options.analytics && UsageAnalytics::shared() == m_options.analytics.get()) {
        UsageAnalytics::setShared(nullptr);
    }
}

AppModel* ApplicationLifecycle::sharedModel()
{
    return processModel();
}

HalvaneStatusItemController& ApplicationLifecycle::statusItemController()
{
    // Created on first use with the tray state known by then. A change before that only updates
    // the option, which this line reads.
    if (!m_statusItemController) {
        m_statusItemController = std::make_unique<HalvaneStatusItemController>(m_options.trayAvailable);
    }
    return *m_statusItemController;
}

void ApplicationLifecycle::setTrayAvailable(bool available)
{
    const bool changed = available != m_options.trayAvailable;
    m_options.trayAvailable = available;
    if (m_statusItemController) {
        if (changed) {
            qCInfo(lcApplicationLifecycle)
                << (available ? "A system tray host is there: the status item shows its icon."
                              : "The system tray host went: the status item has no icon.");
        }
        // Passed on even when unchanged; only the log line is limited to real changes.
        m_statusItemController->setTrayAvailable(available);
    }
}

void ApplicationLifecycle::applicationDidFinishLaunching()
{
    // The audio self-test run measures and ends: it neither looks for updates nor counts usage. The
    // variable's presence decides, whatever its value (an empty one included).
    if (qEnvironmentVariableIsSet("HALVANE_AUDIO_SELF_TEST_OUTPUT")) {
        if (m_options.startAudioSelfTest) {
            m_options.startAudioSelfTest();
        }
        return;
    }
    // Only a note in the log: startup goes on, and setTrayAvailable() can report a tray later.
    if (!m_options.trayAvailable) {
        qCInfo(lcApplicationLifecycle)
            << "No system tray (yet) on this desktop: the menu-bar content stays in the main window.";
    }
    if (m_options.updates) {
        m_options.updates->start();
    }
    if (m_options.analytics) {
        m_options.analytics->start();
    }
    // Automatic termination has no counterpart in this build.
}

void ApplicationLifecycle::connect(AppModel& model)
{
    processModel() = &model;
    // Runs on each call, also for a model already connected. Everything after the check below is
    // done only for a different model.
    statusItemController().configure(model, m_options.actions);
    if (m_connectedModel == &model) {
        return;
    }
    m_connectedModel = &model;

    if (m_options.updates) {
        // The update controller keeps this callback, so it holds the model weakly and returns a
        // failure once the model is gone.
        QPointer<AppModel> weakModel(&model);
        m_options.updates->prepareForRestart = [weakModel]() -> QCoro::Task<Result<void, std::string>> {
            if (!weakModel) {
                co_return Failure(std::string("The file could not be saved."));
            }
            // Ends any text editing in progress before the workspace is saved.
            if (QWidget* focus = QApplication::focusWidget()) {
                focus->clearFocus();
            }
            co_return co_await weakModel->prepareForUpdateRestart();
        };
    }
    // Started but not waited for: the lines below run without its result, and this object is the
    // context that limits the empty callback's life.
    QCoro::connect(model.restoreUpdateWorkspace(), this, [] {});
    // The onboarding holds the automatic wallpaper back until the first-run tour is done or dismissed;
    // it is under way only where there is a tour to end it.
    m_isWallpaperOnboardingActive
        = m_options.hasFirstRunTour && !model.defaults().boolValue(wallpaperRecommendationKey);

    // Both are installed before the handlers and the first push of state, which already call into
    // them.
    m_options.panels->install(model);
    m_options.wallpapers->install(model);
    m_options.wallpapers->refreshWeatherWallpaper();
    installHandlers(model);

    // The handlers forward later changes, so the model's present values are pushed once by hand
    // from here on.
    const bool visible = model.showsDesktopTemperaturePanel.peek();
    applyVisibility(model, visible, false);
    m_options.wallpapers->updateTint(model.desktopWallpaperTintStyle.peek(), model.desktopWallpaperTintOpacity.peek(),
        model.desktopWallpaperTintScope.peek());
    m_options.wallpapers->setTintDashboardVisible(visible);
    const auto& animated = model.desktopAnimatedWallpaper.peek();
    // The animated wallpaper may show only when it is enabled and the weather wallpaper is off.
    // The handlers below repeat the same condition and have to stay in step with it.
    m_options.wallpapers->updateAnimatedWallpaper(
        animated, animated.isEnabled && model.desktopWeatherWallpaper.peek() == DesktopWeatherWallpaperMode::off);
    // The cards' ink and the plain wallpaper follow the desktop's appearance: once it is known, and at
    // each change. A desktop that prefers dark shows a dark wallpaper (and a light one a light wallpaper),
    // so the ink follows what the desktop prefers even where the user keeps the desktop's own wallpaper.
    if (m_options.appearance) {
        m_options.appearance->follow([weakSelf = QPointer<ApplicationLifecycle>(this),
                                         weakModel = QPointer<AppModel>(&model)](DesktopColorScheme scheme) {
            // During the tour the function returns before the preference is remembered, so the
            // same preference told again after the tour still takes effect.
            if (!weakSelf || !weakModel || weakSelf->m_isWallpaperOnboardingActive) {
                return;
            }
            // The same preference told again changes nothing.
            if (std::exchange(weakSelf->m_followedColorScheme, scheme) == scheme) {
                return;
            }
            // With automatic matching on, the wallpaper task takes over. Otherwise only the ink
            // changes, and a desktop without a preference leaves it as it is.
            if (weakModel->automaticallyMatchesSystemWallpaperAppearance.peek()) {
                weakSelf->applyAutomaticWallpaperStyle(*weakModel);
            } else if (scheme != DesktopColorScheme::noPreference) {
                weakModel->usesDarkDesktopAppearance.set(scheme == DesktopColorScheme::preferDark);
            }
        });
    }
    if (m_isWallpaperOnboardingActive) {
        startFirstRunTour(model);
    }
}

void ApplicationLifecycle::startFirstRunTour(AppModel& model)
{
    if (!m_options.tour) {
        return;
    }
    // Pending work on the main thread runs first; nothing starts when the lifecycle or the model went.
    QTimer::singleShot(0, this, [this, weakModel = QPointer<AppModel>(&model)] {
        // The start is deferred to the event loop, so the model may be gone or termination may
        // have begun by now.
        if (!weakModel || m_terminated) {
            return;
        }
        DesktopOnboardingController& tour = *m_options.tour;
        QPointer<ApplicationLifecycle> weakSelf(this);
        // The callbacks are set before start(), so that none is missed. This one ends the hold on
        // the automatic wallpaper as soon as the user chooses to personalize.
        tour.onPersonalize = [weakSelf] {
            if (weakSelf) {
                weakSelf->m_isWallpaperOnboardingActive = false;
            }
        };
        // Only a dismissal changes the model and stores the key here; after personalizing, only
        // the hold is ended.
        tour.onFinish = [weakSelf, weakModel](bool didPersonalize) {
            if (!didPersonalize && weakModel) {
                // Dismissed: the user's own wallpaper stays, without the animated scene over it.
                weakModel->automaticallyMatchesSystemWallpaperAppearance.set(false);
                weakModel->desktopAnimatedWallpaper.mutate(
                    [](DesktopAnimatedWallpaperConfiguration& configuration) { configuration.isEnabled = false; });
                weakModel->defaults().setValue(wallpaperRecommendationKey, true);
            }
            if (weakSelf) {
                weakSelf->m_isWallpaperOnboardingActive = false;
            }
        };
        tour.personalizedDesktopDidOpen = [weakSelf] {
            if (weakSelf) {
                weakSelf->m_options.panels->replayLaunchReveal();
            }
        };
        tour.start(*weakModel);
    });
}

void ApplicationLifecycle::applyAutomaticWallpaperStyle(AppModel& model)
{
    // Without an appearance source, or with no preference, the light style is used.
    const bool dark = m_options.appearance && m_options.appearance->colorScheme() == DesktopColorScheme::preferDark;
    const HalvaneWallpaperStyle style = dark ? HalvaneWallpaperStyle::darkGray : HalvaneWallpaperStyle::lightGray;
    // Compared with the style of a task still under way, so that a quick switch and back ends with the
    // wallpaper of the last appearance.
    const auto& current
        = m_automaticWallpaperStyleUnderway ? m_automaticWallpaperStyleUnderway : m_lastAutomaticWallpaperStyle;
    // Suppose dark is set, a light task is under way and the desktop returns to dark. Light is
    // compared, not dark, so a new dark task starts. Had the last finished style been compared,
    // this would return and the light task would win.
    if (current == style) {
        return;
    }
    // The copied handle lets the new task wait for the old one after the member has been
    // overwritten.
    const TaskHandle previous = m_automaticWallpaperTask;
    previous.cancel();
    // Set before the task starts, so a repeated call for the same style returns above and does not
    // start a second task.
    m_automaticWallpaperStyleUnderway = style;
    QPointer<ApplicationLifecycle> weakSelf(this);
    QPointer<AppModel> weakModel(&model);
    m_automaticWallpaperTask
        = TaskHandle::start([weakSelf, weakModel, style, previous](CancellationToken token) -> QCoro::Task<> {
              // A main-thread task: pending work runs first, and a replaced task has ended before this
              // one sets anything.
              co_await QCoro::sleepFor(std::chrono::milliseconds(0));
              // Cancelling does not end the old task at once. Waiting for it keeps the two from
              // setting wallpapers at the same time, and makes the last finished style reliable
              // below.
              co_await previous.finished();
              // A cancelled task leaves the mark of the style under way alone, because whoever
              // cancelled it has already set or cleared that mark.
              if (!weakSelf || !weakModel || token.isCancelled()) {
                  co_return;
              }
              // The replaced task may have ended before it set its picture. The desktop then
              // already shows the wanted style, and only the mark has to go.
              if (weakSelf->m_lastAutomaticWallpaperStyle == style) {
                  weakSelf->m_automaticWallpaperStyleUnderway.reset(); // the replaced task set nothing
                  co_return;
              }
              const auto applied = co_await weakModel->applyDesktopWallpaper(style, false);
              if (!weakSelf) {
                  co_return;
              }
              // The picture set is the one the desktop shows, even when a newer appearance came meanwhile
              // (its task waits for this one and then sets its own).
              if (applied.ok()) {
                  weakSelf->m_lastAutomaticWallpaperStyle = style;
              }
              // Checked after the result is noted: the newer task needs to know what was set, but
              // the mark is now its own.
              if (token.isCancelled()) {
                  co_return;
              }
              weakSelf->m_automaticWallpaperStyleUnderway.reset();
              // The last finished style stays unchanged on failure, so the next request for this
              // style tries again.
              if (!applied.ok() && weakModel) {
                  weakModel->errorMessage.set(shellText("Zentrova could not change the desktop wallpaper: %1")
                                                  .arg(QString::fromStdString(applied.error()))
                                                  .toStdString());
              }
          });
}

void ApplicationLifecycle::applyVisibility(AppModel& model, bool visible, bool relayoutColumns)
{
    // A module that fills the desktop hides the columns but not the dashboard as a whole: the
    // panels then get false for the columns and true for visibility.
    const bool columnsShown = visible && !model.fullDesktopModule.peek().has_value();
    m_options.panels->applyVisibility(columnsShown, visible, relayoutColumns);
}

void ApplicationLifecycle::installHandlers(AppModel& model)
{
    // The model keeps these handlers and may outlive this object, so both ends are held weakly.
    QPointer<ApplicationLifecycle> weakSelf(this);
    QPointer<AppModel> weakModel(&model);
    model.desktopWeatherWallpaperHandler = [weakSelf, weakModel] {
        if (!weakSelf || !weakModel) {
            return;
        }
        // The weather layer is refreshed first, then the animated wallpaper is shown or held back
        // to match the new mode.
        weakSelf->m_options.wallpapers->refreshWeatherWallpaper();
        const auto& animated = weakModel->desktopAnimatedWallpaper.peek();
        weakSelf->m_options.wallpapers->updateAnimatedWallpaper(animated,
            animated.isEnabled && weakModel->desktopWeatherWallpaper.peek() == DesktopWeatherWallpaperMode::off);
    };
    m_options.wallpapers->activityDidChange = [weakModel](bool active) {
        // The model keeps the flag; the capture follows what it needs.
        if (weakModel) {
            weakModel->setAnimatedWallpaperIsActive(active);
        }
    };
    model.desktopMonitorVisibilityHandler = [weakSelf, weakModel](bool visible) {
        if (!weakSelf || !weakModel) {
            return;
        }
        // Showing or hiding does not ask for a new column layout; the configuration handler below
        // passes true to get one.
        weakSelf->applyVisibility(*weakModel, visible, false);
        weakSelf->m_options.wallpapers->setTintDashboardVisible(visible);
        weakSelf->m_options.wallpapers->refreshWeatherWallpaper();
    };
    model.desktopWallpaperTintHandler
        = [weakSelf](DesktopWallpaperTintStyle style, double opacity, DesktopWallpaperTintScope scope) {
              if (weakSelf) {
                  weakSelf->m_options.wallpapers->updateTint(style, opacity, scope);
              }
          };
    model.aiModuleActivityHandler = [weakSelf](bool active) {
        if (weakSelf) {
            weakSelf->m_options.wallpapers->setAIModuleActive(active);
        }
    };
    model.desktopAnimatedWallpaperHandler = [weakSelf, weakModel](
                                                const DesktopAnimatedWallpaperConfiguration& configuration) {
        if (!weakSelf || !weakModel) {
            return;
        }
        // Uses the configuration passed in for the enabled state and asks the model only for the
        // weather mode.
        weakSelf->m_options.wallpapers->updateAnimatedWallpaper(configuration,
            configuration.isEnabled && weakModel->desktopWeatherWallpaper.peek() == DesktopWeatherWallpaperMode::off);
    };
    model.automaticWallpaperAppearanceHandler = [weakSelf, weakModel](bool enabled) {
        if (!weakSelf || !weakModel) {
            return;
        }
        // Turning matching on during the tour takes the path below instead, so no wallpaper is set
        // while the user has yet to choose.
        if (enabled && !weakSelf->m_isWallpaperOnboardingActive) {
            weakSelf->applyAutomaticWallpaperStyle(*weakModel);
            return;
        }
        // Stops the task and forgets both styles. If the last style were kept, turning matching on
        // again under the same appearance would find it equal and set nothing, although the user
        // may have changed the wallpaper in between.
        weakSelf->m_automaticWallpaperTask.cancel();
        weakSelf->m_automaticWallpaperTask = {};
        weakSelf->m_automaticWallpaperStyleUnderway.reset();
        weakSelf->m_lastAutomaticWallpaperStyle.reset();
    };
    model.desktopMonitorPositionHandler = [weakSelf](DesktopCorner corner) {
        if (weakSelf) {
            weakSelf->m_options.panels->resetColumnPositions(corner);
        }
    };
    model.desktopMonitorGridSnappingHandler = [weakSelf](bool on) {
        if (weakSelf) {
            weakSelf->m_options.panels->saveColumnOrigins(on);
        }
    };
    model.desktopLayoutFitValidator = [weakSelf](const DesktopLayoutPreset& layout, DesktopDisplayContext context) {
        // When this object is gone there is nothing to measure against, so the layout is accepted.
        return weakSelf ? weakSelf->m_options.panels->layoutFits(layout, context) : true;
    };
    model.desktopModuleLimitHandler = [weakSelf] {
        if (weakSelf) {
            weakSelf->showModuleLimitAlert();
        }
    };
    model.desktopColumnDragBeganHandler = [weakSelf](DesktopSide side, const std::string& screenID) {
        if (weakSelf) {
            weakSelf->m_options.panels->beginColumnDrag(side, screenID);
        }
    };
    model.desktopColumnDragEndedHandler = [weakSelf](DesktopSide side, const std::string& screenID) {
        if (weakSelf) {
            weakSelf->m_options.panels->endColumnDrag(side, screenID);
        }
    };
    model.desktopMonitorConfigurationHandler = [weakSelf, weakModel] {
        if (weakSelf && weakModel) {
            // The visibility itself has not changed; the present value is sent again with a
            // request to lay the columns out anew.
            weakSelf->applyVisibility(*weakModel, weakModel->showsDesktopTemperaturePanel.peek(), true);
        }
    };
}

void ApplicationLifecycle::showModuleLimitAlert()
{
    QMessageBox alert(QMessageBox::Information, shellText("Zentrova"), shellText("This module won’t fit in that stack"),
        QMessageBox::Ok);
    alert.setInformativeText(
        shellText("Disable another module or move it to the other side so the stack fits on the screen."));
    alert.button(QMessageBox::Ok)->setText(shellText("OK"));
    alert.setWindowIcon(QApplication::windowIcon());
    // Blocks the caller until the alert is closed, while a nested event loop keeps handling
    // events.
    alert.exec();
}

void ApplicationLifecycle::applicationWillTerminate()
{
    // A second call does nothing. The flag also keeps a tour that is still queued from starting.
    if (m_terminated) {
        return;
    }
    m_terminated = true;
    if (m_options.analytics) {
        // Comes first, so the counts are saved and the running mark is removed before the other
        // parts are taken down. A run cut short after this point is not counted as an unexpected
        // exit.
        m_options.analytics->stop();
    }
    if (m_statusItemController) {
        m_statusItemController->teardown();
    }
    if (m_options.tour) {
        m_options.tour->finishTour();
    }
    m_options.wallpapers->teardown();
    m_options.panels->teardown();
    // The model can be gone already; the remaining step runs either way.
    if (AppModel* model = processModel()) {
        model->prepareForTermination();
    }
    // Whatever the session state was, closed-lid sleep is back to normal when the program ends here.
    m_options.restoreClosedLidSleep();
}

void ApplicationLifecycle::applicationDidChangeScreenParameters()
{
    // A change of screens ends the tour before the panels and wallpapers are rebuilt for the new
    // arrangement.
    if (m_options.tour) {
        m_options.tour->finishTour();
    }
    // Panels are told only once a model has been connected; the wallpapers are told in either
    // case.
    if (m_connectedModel) {
        m_options.panels->screensChanged();
    }
    m_options.wallpapers->screensChanged();
}

QWidget* makeAudioSelfTestWindow()
{
    // Created without a parent, so the caller has to delete it, and not shown yet.
    auto* window = new QLabel(shellText("Testing microphone and system audio…"));
    // Set explicitly, as a label otherwise guesses from its text whether to read it as rich text.
    window->setTextFormat(Qt::PlainText);
    window->setAlignment(Qt::AlignCenter);
    window->setWordWrap(true);
    window->setObjectName(QStringLiteral("audioSelfTest"));
    // Titled only: the test ends the program itself, so the window offers no close button.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setWindowTitle(shellText("Zentrova Audio Test"));
    window->setMargin(QApplication::style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
    window->setFixedSize(360, 120);
    // Without a primary screen the window is not moved, and its place is left to the window
    // system.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), window->size());
        // Centred in the area that docks and bars leave free. In a free area of 1920 by 1040 at
        // the origin, the top left corner lands at 780, 460.
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    return window;
}

} // namespace quillfen
