/*
 * Builds the tabbed Settings window and keeps its tint, dialogs and width in step with the model
 * and the window's state. The constructor registers the built-in sections, creates the tabs, and
 * only then sets up the refreshes, which run at once and rely on the tabs. Dialogs are driven by
 * flags in the state: raising a flag opens its dialog, and the dialog's end lowers the flag and,
 * for the two confirmations, may start the deletion. Width requests from several places are merged
 * into one deferred fit, which can widen the window but never narrows it.
 */
#include "Quillfen/Settings/Views/SettingsView.h"

#include "Quillfen/AIWorkspace/Views/AIMemoryManagerView.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/ModuleDocumentationViews.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/APIUsageDisclosureView.h"
#include "Quillfen/Settings/Views/SettingsControls.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
namespace quillfen {

void registerBuiltInSettingsSections()
{
    // The static's initializer runs once per process. A second Settings window therefore does not
    // register again, and a section that has since replaced a built-in one stays in place.
    static const bool registered = [] {
        registerBuiltInLayoutSettingsSections();
        registerBuiltInModuleSettingsSections();
        registerBuiltInServiceSettingsSections();
        return true;
    }();
    (void)registered;
}

// Returns the scroll area, which is what goes into a tab, and hands back through `column` the
// inner widget that takes the sections. `column` must not be null.
QWidget* makeSettingsForm(QWidget* parent, QWidget** column)
{
    auto* scroll = new QScrollArea(parent);
    // Lets the content follow the viewport's width; fitWidthToShownPage skips scroll areas without
    // this setting.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(14);
    layout->addStretch(1);
    scroll->setWidget(content);
    *column = content;
    return scroll;
}

SettingsView::SettingsView(AppModel& model, SettingsWindowServices services, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_services(std::move(services))
{
    registerBuiltInSettingsSections();
    setObjectName(QStringLiteral("Settings"));
    scrollPagesWithTheWheel(this);
    setWindowTitle(settingsText("Settings"));
    // The window opens at its first size; the user can make it larger (for larger text) or smaller, and
    // the tabs' contents scroll.
    resize(contentWidth + 2 * scenePadding, contentHeight + 2 * scenePadding);
    setMinimumSize(minimumContentWidth + 2 * scenePadding, minimumContentHeight + 2 * scenePadding);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(scenePadding, scenePadding, scenePadding, scenePadding);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    frame->addWidget(m_tabs);

    // This local only bundles references to members, so a page may copy it into its callbacks, but
    // no such callback may run after the window is gone.
    const SettingsPageContext page{m_model, m_state, m_services};
    m_tabs->addTab(makeGeneralSettingsTab(page, m_tabs), settingsText("General"));
    m_tabs->addTab(makeDesktopSettingsTab(page, m_tabs), settingsText("Desktop"));
    m_tabs->addTab(makeThermalSettingsTab(page, m_tabs), settingsText("Thermal"));
    auto* documentation = new ModuleDocumentationSettingsView(
        themeAccent(m_model.halvaneThemeColor.peek()),
        [this](DesktopModule module) {
            // The service may be empty, and calling an empty std::function throws; a request then
            // does nothing.
            if (m_services.openDocumentation) {
                m_services.openDocumentation(module);
            }
        },
        m_tabs);
    m_tabs->addTab(documentation, settingsText("Documentation"));
    m_tabs->addTab(makeAboutSettingsTab(page, m_tabs), settingsText("About"));
    // The numbers are tab positions and must match the order of the addTab calls above: 2 is
    // Thermal, so it gets the thermometer. A tab inserted earlier shifts all that follow. The
    // properties must be set before applyTabSymbols reads them.
    for (const auto& [index, symbol] : std::array<std::pair<int, const char*>, 5>{{{0, "gear"},
             {1, "rectangle.3.group"}, {2, "thermometer.high"}, {3, "book.closed"}, {4, "info.circle"}}}) {
        m_tabs->widget(index)->setProperty("symbolName", QString::fromLatin1(symbol));
    }
    applyTabSymbols(m_tabs);
    m_tabs->setCurrentIndex(0);
    // The first run happens here and sets the palette, which can call changeEvent at once, so
    // m_tabs must already exist.
    keepUpdated(this, [this] { applyTint(); });
    followDialogs();
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { scheduleWidthFit(); });
    // The category is read only to record it, so that switching the Desktop tab's page asks for a
    // new fit. The run made here has no effect while the window is hidden; showEvent asks again.
    keepUpdated(this, [this] {
        (void)m_state.desktopSettingsCategory.get();
        scheduleWidthFit();
    });
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleWidthFit();
}

void SettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A larger font can make the forms need more width, whereas a palette change affects only the
    // colour of the tab symbols.
    if (event->type() == QEvent::FontChange) {
        scheduleWidthFit();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        applyTabSymbols(m_tabs);
    }
}

void SettingsView::scheduleWidthFit()
{
    if (m_widthFitPending || !isVisible()) {
        return;
    }
    m_widthFitPending = true;
    // Waits for the event loop so that the newly chosen page is the visible one when it is
    // measured. With `this` as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the fit, so a request raised during it schedules another instead of being
        // lost.
        m_widthFitPending = false;
        fitWidthToShownPage();
    });
}

void SettingsView::fitWidthToShownPage()
{
    // The width the shown forms lack: what their content needs less what their viewport has (beside a
    // vertical scroll bar where one shows).
    // Pending layouts first, so that the viewports have the widths they show with.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    int lacking = 0;
    // The search covers nested scroll areas too. Those on tabs not shown are not visible and do
    // not count, so a wide page widens the window only once it is chosen.
    for (QScrollArea* scroll : findChildren<QScrollArea*>()) {
        if (!scroll->isVisible() || scroll->widget() == nullptr || !scroll->widgetResizable()) {
            continue;
        }
        // The widest shortfall wins: content needing 700 in a viewport of 640 lacks 60, so a
        // window 800 wide grows to 860.
        lacking = std::max(lacking, scroll->widget()->minimumSizeHint().width() - scroll->viewport()->width());
    }
    if (lacking <= 0) {
        return;
    }
    int widest = width() + lacking;
    if (const QScreen* shown = screen()) {
        widest = std::min(widest, shown->availableGeometry().width());
    }
    // The screen's limit can fall below the present width: at 900 wide, lacking 60, with 850
    // available, `widest` is 850 and the window stays as it is.
    if (widest > width()) {
        resize(widest, height());
    }
}

SettingsView::~SettingsView() = default;

QColor themeAccent(const HalvaneThemeColor& color)
{
    // Components outside 0 to 1 are brought to the nearer end, so 1.2 becomes 1 and -0.1 becomes
    // 0. The colour is opaque.
    return QColor::fromRgbF(float(std::clamp(color.red, 0.0, 1.0)), float(std::clamp(color.green, 0.0, 1.0)),
        float(std::clamp(color.blue, 0.0, 1.0)));
}

void SettingsView::applyTint()
{
    // Read with get() inside keepUpdated, so each change of the theme colour runs this again.
    const QColor accent = themeAccent(m_model.halvaneThemeColor.get());
    // Starts from the current palette so that only the highlight and link colours change.
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, accent);
    colours.setColor(QPalette::Link, accent);
    setPalette(colours);
    setProperty("tint", accent);
}

void SettingsView::followDialogs()
{
    // Each flag raises its dialog or sheet; closing it, whichever way, puts the flag back.
    keepUpdated(this, [this] {
        // The second test keeps a rerun from opening another box while one is already up.
        if (!m_state.confirmingClearHistory.get() || m_clearHistory) {
            return;
        }
        auto* box = new QMessageBox(QMessageBox::Warning, settingsText("Clear all temperature history?"),
            settingsText("Clear all temperature history?"), QMessageBox::Cancel, this);
        box->setObjectName(QStringLiteral("clearHistoryConfirmation"));
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(settingsText("This cannot be undone."));
        auto* clear = box->addButton(settingsText("Clear History"), QMessageBox::DestructiveRole);
        clear->setObjectName(QStringLiteral("clearHistory"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, this, [this, box, clear] {
            // Compared with the one destructive button, so closing the box in any other way counts
            // as a refusal.
            const bool confirmed = box->clickedButton() == clear;
            // Without this the guard above would still see a box, and raising the flag again would
            // open nothing.
            m_clearHistory = nullptr;
            m_state.confirmingClearHistory.set(false);
            if (confirmed) {
                clearTemperatureHistory();
            }
        });
        m_clearHistory = box;
        // open() returns at once instead of waiting for an answer, so the refresh can end; the
        // choice arrives through `finished`.
        box->open();
    });
    keepUpdated(this, [this] {
        if (!m_state.confirmingResetAIHistory.get() || m_resetAIHistory) {
            return;
        }
        auto* box = new QMessageBox(QMessageBox::Warning, settingsText("Reset AI history?"),
            settingsText("Reset AI history?"), QMessageBox::Cancel, this);
        box->setObjectName(QStringLiteral("resetAIHistoryConfirmation"));
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(settingsText("This deletes every local AI conversation, compacted summary, "
                                             "structured memory, and History.md. User Memory.md and project files "
                                             "are preserved."));
        auto* reset = box->addButton(settingsText("Reset AI History"), QMessageBox::DestructiveRole);
        reset->setObjectName(QStringLiteral("resetAIHistory"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, this, [this, box, reset] {
            // Taken before the flag is lowered, and acted on last, so the dialog's state is
            // already settled when the reset begins.
            const bool confirmed = box->clickedButton() == reset;
            m_resetAIHistory = nullptr;
            m_state.confirmingResetAIHistory.set(false);
            if (confirmed) {
                resetAIHistory();
            }
        });
        m_resetAIHistory = box;
        box->open();
    });
    keepUpdated(this, [this] {
        if (!m_state.showingAPIUsage.get() || m_apiUsage) {
            return;
        }
        auto* sheet = new APIUsageDisclosureView(m_services.openURL, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &QDialog::finished, this, [this] {
            m_apiUsage = nullptr;
            m_state.showingAPIUsage.set(false);
        });
        m_apiUsage = sheet;
        sheet->open();
    });
    keepUpdated(this, [this] {
        if (!m_state.showingAIMemoryManager.get() || m_aiMemory) {
            return;
        }
        AIMemoryManagerSession* memories = m_model.aiChatSession().memoryManagerSession();
        // With no session there is nothing to show. The flag is lowered at once so that it does
        // not stay raised without a sheet; a rerun caused by this stops at the first test.
        if (memories == nullptr) {
            m_state.showingAIMemoryManager.set(false);
            return;
        }
        // The sheet is given the session by reference, so the session has to last as long as the
        // sheet uses it.
        auto* sheet = new AIMemoryManagerView(*memories, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &QDialog::finished, this, [this] {
            m_aiMemory = nullptr;
            m_state.showingAIMemoryManager.set(false);
        });
        m_aiMemory = sheet;
        sheet->open();
    });
}

void SettingsView::clearTemperatureHistory()
{
    // Not kept: closing the window does not stop it; a failure shows in the model's error message.
    AppModel* model = &m_model;
    // Captures the model rather than the window, which may be closed before the task ends; the
    // model must outlive the task.
    TaskHandle::start([model](CancellationToken) -> QCoro::Task<> { co_await model->clearTemperatureHistory(); });
}

void SettingsView::resetAIHistory()
{
    // Dictation and a voice conversation end before any history goes.
    m_model.aiChatDictation().cancel();
    m_model.xAIRealtimeVoice().stop();
    // Without a session the two calls above still take effect, but no history is deleted.
    if (AIMemoryManagerSession* memories = m_model.aiChatSession().memoryManagerSession()) {
        memories->deleteAllChatHistory();
    }
}

} // namespace quillfen
