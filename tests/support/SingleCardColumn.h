#pragma once

// A dashboard column that shows one module's card alone, at the height the dashboard's estimates give
// it, for the card pictures and frame checks of a module's states.

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "tests/support/QtEventLoopWaits.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>

#include <chrono>
#include <memory>

namespace quillfen::testing {

class SingleCardColumn {
public:
    // Shows only `module`, in a left column within `parent` (which then owns the column; shown already
    // when given) or in a window of its own.
    SingleCardColumn(AppModel& model, DesktopModule module, QWidget* parent = nullptr)
        : m_module(module)
        , m_owned(parent == nullptr)
    {
        model.applyDesktopLayout(DesktopLayoutPreset::normalizing({module}, {{module, DesktopSide::left}}, {module}));
        DesktopDashboardView::Configuration configuration;
        configuration.side = DesktopSide::left;
        m_column = std::make_unique<DesktopDashboardView>(model, configuration, parent);
        m_column->show();
        settle();
    }
    ~SingleCardColumn()
    {
        if (!m_owned)
            (void)m_column.release();
    }
    SingleCardColumn(const SingleCardColumn&) = delete;
    SingleCardColumn& operator=(const SingleCardColumn&) = delete;

    DesktopDashboardView& column() const { return *m_column; }

    // Lets the column follow the model's changes and take the size the estimates give; what the cards
    // replaced is deleted, as the application's event loop does.
    void settle()
    {
        runEventsFor(std::chrono::milliseconds(200));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_column->resize(m_column->preferredSize());
        runEventsFor(std::chrono::milliseconds(100));
    }

    // The module's card, or null when the column shows none.
    DesktopModuleCard* card() const
    {
        for (auto* card : m_column->findChildren<DesktopModuleCard*>()) {
            if (card->module() == m_module && card->isVisibleTo(m_column.get()))
                return card;
        }
        return nullptr;
    }

private:
    DesktopModule m_module;
    bool m_owned;
    std::unique_ptr<DesktopDashboardView> m_column;
};

// Shows `window` at `size` on the dark wallpaper's colour, with a grid for state columns side by side.
inline QGridLayout* showStatesWindow(QWidget& window, const QString& title, QSize size)
{
    window.setWindowTitle(title);
    window.setObjectName(QStringLiteral("cardStatesWindow"));
    window.setStyleSheet(QStringLiteral("QWidget#cardStatesWindow { background: #1d2b3a; }"));
    auto* grid = new QGridLayout(&window);
    grid->setContentsMargins(16, 16, 16, 16);
    window.resize(size);
    window.show();
    return grid;
}

} // namespace quillfen::testing
