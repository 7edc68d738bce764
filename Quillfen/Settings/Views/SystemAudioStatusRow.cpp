/*
 * Shows the state of system-audio capture as one row of a settings page and offers the action that
 * fits it. Each refresh turns the visualizer's state into a label, a busy bar or a button, and
 * stores in m_action what a click on the button will do. A click runs that stored action and does
 * not look at the state again. Enabling and retrying share one coroutine, which never touches the
 * row: its outcome comes back only through the state that the row follows.
 */
#include "Quillfen/Settings/Views/SystemAudioStatusRow.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceModel.h"
#include "Quillfen/Settings/SettingsText.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Settings/Views/SettingsPages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace quillfen {

namespace {

// The row's controls; exactly one shows at a time.
class SystemAudioStatusRow final : public QWidget {
public:
    SystemAudioStatusRow(AppModel& model, QWidget* parent)
        : QWidget(parent)
        , m_model(&model)
        , m_label(new QLabel(this))
        , m_button(new QPushButton(this))
        , m_progress(new QProgressBar(this))
    {
        setObjectName(QStringLiteral("systemAudioStatusRow"));
        m_label->setTextFormat(Qt::PlainText);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        m_label->setObjectName(QStringLiteral("systemAudioStatus"));
        m_label->setForegroundRole(QPalette::PlaceholderText);
        m_button->setObjectName(QStringLiteral("systemAudioAction"));
        m_progress->setObjectName(QStringLiteral("systemAudioProgress"));
        m_progress->setRange(0, 0); // indeterminate
        m_progress->setTextVisible(false);
        m_progress->setMaximumSize(80, 10);
        row->addWidget(m_label);
        row->addWidget(m_progress);
        row->addWidget(m_button);
        row->addStretch(1);
        connect(m_button, &QPushButton::clicked, this, [this] { act(); });
        keepUpdated(this, [this] { refresh(); });
    }

private:
    enum class Action { none, resume, allow };

    // Rebuilds the row from nothing on each run: all three controls are hidden first, then the
    // matching case shows its own. A new Kind therefore needs a case here, or the row stays blank
    // for it.
    void refresh()
    {
        if (!m_model) {
            return;
        }
        using Kind = SystemAudioVisualizerState::Kind;
        const Kind kind = m_model->systemAudioVisualizer().state.get().kind;
        m_label->hide();
        m_button->hide();
        m_progress->hide();
        // The label serves both the paused and the active text, so the Voice Mode tooltip has to
        // go before the next state is shown.
        m_label->setToolTip(QString());
        // With the action back at none, a click does nothing unless showButton has run for the
        // current state.
        m_action = Action::none;
        switch (kind) {
        case Kind::idle:
            // The voice phase is read (and followed) only while capture is idle.
            if (m_model->xAIRealtimeVoice().isConversationRunning()) {
                showLabel("Paused for Voice Mode", "pause.circle.fill");
                m_label->setToolTip(settingsText("AI Chat Voice Mode has priority. System Audio will resume "
                                                 "automatically when Voice Mode ends."));
            } else {
                showButton("Enable audio response", Action::resume);
            }
            break;
        case Kind::requestingPermission:
            m_progress->show();
            break;
        case Kind::capturing:
            showLabel("System audio active", "waveform.circle.fill");
            break;
        case Kind::permissionDenied:
            showButton("ALLOW", Action::allow);
            break;
        case Kind::failed:
            showButton("RETRY", Action::resume);
            break;
        }
    }

    void showLabel(const char* text, const char* symbol)
    {
        m_label->setText(settingsText(text));
        setSymbol(m_label, symbol);
        m_label->show();
    }

    // Sets the title and the action together, so the button cannot show one state's text and run
    // another's action.
    void showButton(const char* title, Action action)
    {
        m_button->setText(plainText(settingsText(title)));
        m_action = action;
        m_button->show();
    }

    void act()
    {
        if (!m_model) {
            return;
        }
        if (m_action == Action::resume) {
            resumeSystemAudioResponse(*m_model);
        } else if (m_action == Action::allow) {
            SystemAudioVisualizerService::openScreenCapturePrivacySettings();
        }
    }

    // Becomes null when the model is destroyed, which is why refresh and act test it before use.
    QPointer<AppModel> m_model;
    QLabel* m_label;
    QPushButton* m_button;
    QProgressBar* m_progress;
    Action m_action = Action::none;
};

} // namespace

QWidget* makeSystemAudioStatusRow(AppModel& model, QWidget* parent)
{
    return new SystemAudioStatusRow(model, parent);
}

// Runs as a coroutine that holds only a weak pointer to the model, so closing the settings page
// does not matter to it.
void resumeSystemAudioResponse(AppModel& model)
{
    const QPointer<AppModel> weak(&model);
    TaskHandle::start([weak](CancellationToken) -> QCoro::Task<> {
        if (!weak) {
            co_return;
        }
        co_await weak->startSystemAudioVisualizer();
        // The model is tested again because it may have been destroyed while the start was
        // awaited. Capture that nothing needs by then is stopped.
        if (weak && !weak->needsSystemAudioCapture()) {
            co_await weak->systemAudioVisualizer().stop();
        }
    });
}

} // namespace quillfen
