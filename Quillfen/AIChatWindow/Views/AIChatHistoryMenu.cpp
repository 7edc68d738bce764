#include "Quillfen/AIChatWindow/Views/AIChatHistoryMenu.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AIChatWindow/Views/AIChatSymbolIcon.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/TaskHandle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace quillfen {

std::vector<AIChatHistoryMenuEntry> aiChatHistoryMenuEntries(
    const std::vector<AIConversationSummary>& history, const QUuid& activeConversationID)
{
    using Action = AIChatHistoryMenuEntry::Action;
    std::vector<AIChatHistoryMenuEntry> entries{
        {"plus.bubble", AIChatSessionModel::newConversationTitle, Action::newConversation, std::nullopt},
        {"folder", "Show AI Workspace in file manager", Action::revealWorkspace, std::nullopt},
        {"ladybug", "Export Current Debug Report", Action::exportDebugReport, std::nullopt},
        {"doc.text.magnifyingglass", "Show Diagnostic Logs in file manager", Action::revealDiagnosticLogs,
            std::nullopt},
    };
    const std::size_t listed = std::min(history.size(), aiChatHistoryMenuConversationLimit);
    for (std::size_t index = 0; index < listed; ++index) {
        const AIConversationSummary& summary = history[index];
        entries.push_back({summary.id == activeConversationID ? "checkmark" : "bubble.left", summary.title,
            Action::selectConversation, summary.id});
    }
    return entries;
}

void performAIChatHistoryMenuAction(AIChatSessionModel& session, const AIChatHistoryMenuEntry& entry)
{
    using Action = AIChatHistoryMenuEntry::Action;
    switch (entry.action) {
    case Action::newConversation:
        session.saveAndStartNewConversation();
        return;
    case Action::revealWorkspace: {
        // Preparing the folders is awaited; the session's task ends quietly once the session is gone.
        auto reveal = std::make_shared<QCoro::Task<>>(session.revealWorkspaceInFinder());
        TaskHandle::start([reveal](CancellationToken) -> QCoro::Task<> { co_await std::move(*reveal); });
        return;
    }
    case Action::exportDebugReport:
        session.exportCurrentDebugReport();
        return;
    case Action::revealDiagnosticLogs:
        session.revealDiagnosticLogs();
        return;
    case Action::selectConversation:
        if (entry.conversationID) {
            session.selectConversation(*entry.conversationID);
        }
        return;
    }
}

namespace {

constexpr int popupWidth = 260;
constexpr int popupMaxHeight = 380;

// The text a row shows: every title goes through the translations, so the stored default title
// "New Conversation" reads like the fixed row; other stored titles have no translation and stay.
QString rowTitle(const AIChatHistoryMenuEntry& entry)
{
    if (entry.action == AIChatHistoryMenuEntry::Action::selectConversation
        && entry.title != AIChatSessionModel::newConversationTitle) {
        return displayText(entry.title, DisplayTextKind::title);
    }
    return aiChatText(entry.title);
}

} // namespace

AIChatHistoryMenuPopup::AIChatHistoryMenuPopup(AIChatSessionModel& session, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_session(session)
{
    setObjectName(QStringLiteral("ai-chat-history-menu"));
    // A click on the menu button while the menu is open only closes it.
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(popupWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(6, 6, 6, 6);
    m_rowsLayout->setSpacing(2);
    scroll->setWidget(m_rows);
    outer->addWidget(scroll);
    setDarkAppearance(false);
    rebuild();
    // An open menu follows a conversation saved, renamed or selected while it shows.
    const auto follow = [this] {
        if (isVisible()) {
            rebuild();
        }
    };
    m_session.conversationHistory.observe(this, follow);
    m_session.activeConversationID.observe(this, follow);
}

void AIChatHistoryMenuPopup::setDarkAppearance(bool dark)
{
    m_dark = dark;
    QPalette colours = QApplication::palette();
    const QColor window = dark ? QColor(40, 40, 42) : QColor(246, 246, 246);
    const QColor text = dark ? QColor(235, 235, 240) : QColor(28, 28, 30);
    colours.setColor(QPalette::Window, window);
    colours.setColor(QPalette::Base, window);
    colours.setColor(QPalette::WindowText, text);
    colours.setColor(QPalette::ButtonText, text);
    colours.setColor(QPalette::Text, text);
    setPalette(colours);
    setAutoFillBackground(true);
}

void AIChatHistoryMenuPopup::rebuild()
{
    // The rows it has are given their new entries; rows are added or hidden only as the count changes,
    // so that an open menu keeps its scroll position while a conversation is saved or selected.
    m_entries = aiChatHistoryMenuEntries(m_session.conversationHistory.peek(), m_session.activeConversationID.peek());
    QFont rowFont = font();
    rowFont.setPixelSize(11);
    rowFont.setWeight(QFont::Medium);
    if (m_rowsLayout->count() == 0) {
        m_rowsLayout->addStretch(1);
    }
    while (m_rowButtons.size() < m_entries.size()) {
        const std::size_t index = m_rowButtons.size();
        if (index == 4) {
            m_divider = new QFrame(m_rows);
            m_divider->setObjectName(QStringLiteral("ai-history-divider"));
            m_divider->setFrameShape(QFrame::HLine);
            m_divider->setFrameShadow(QFrame::Plain);
            m_divider->setStyleSheet(QStringLiteral("color: palette(mid); margin: 3px 0;"));
            m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, m_divider);
        }
        auto* row = new QPushButton(m_rows);
        row->setObjectName(QStringLiteral("ai-history-row"));
        row->setFlat(true);
        row->setFont(rowFont);
        row->setIconSize(QSize(14, 14));
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; border: none; }"
                                          "QPushButton:hover { background: palette(midlight); border-radius: 5px; }"));
        row->setCursor(Qt::PointingHandCursor);
        connect(row, &QPushButton::clicked, this, [this, index] {
            if (index >= m_entries.size())
                return;
            const AIChatHistoryMenuEntry entry = m_entries[index];
            hide();
            performAIChatHistoryMenuAction(m_session, entry);
        });
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
        m_rowButtons.push_back(row);
    }
    for (std::size_t index = 0; index < m_rowButtons.size(); ++index) {
        QPushButton* row = m_rowButtons[index];
        row->setHidden(index >= m_entries.size());
        if (index >= m_entries.size())
            continue;
        const AIChatHistoryMenuEntry& entry = m_entries[index];
        const QString symbol = QString::fromStdString(entry.symbol);
        if (row->property("aiHistorySymbol").toString() != symbol
            || row->property("aiHistoryInk") != palette().color(QPalette::ButtonText)) {
            row->setIcon(aiChatLineSymbol(entry.symbol, palette().color(QPalette::ButtonText)));
            row->setProperty("aiHistoryInk", palette().color(QPalette::ButtonText));
        }
        const QString title = rowTitle(entry);
        // A button takes a '&' for the mark of its shortcut key; a title shows its own.
        row->setText(row->fontMetrics()
                         .elidedText(title, Qt::ElideRight, popupWidth - 12 - 16 - 8 - 16 - 8)
                         .replace(QLatin1Char('&'), QLatin1String("&&")));
        row->setProperty("aiHistoryTitle", title);
        row->setProperty("aiHistorySymbol", symbol);
    }
    if (m_divider) {
        m_divider->setHidden(m_entries.size() <= 4);
    }
    m_rows->adjustSize();
    setFixedHeight(std::min(popupMaxHeight, m_rowsLayout->sizeHint().height() + 2 * frameWidth()));
}

void AIChatHistoryMenuPopup::popUpBelow(QWidget* anchor)
{
    rebuild();
    QPoint position = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 4));
    if (const QScreen* screen = anchor->screen()) {
        const QRect available = screen->availableGeometry();
        position.setX(
            std::clamp(position.x(), available.left(), std::max(available.left(), available.right() - width())));
        if (position.y() + height() > available.bottom()) {
            position.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4);
        }
    }
    move(position);
    show();
}

AIChatHistoryMenuButton::AIChatHistoryMenuButton(AIChatSessionModel& session, QWidget* parent)
    : QToolButton(parent)
    , m_popup(new AIChatHistoryMenuPopup(session, this))
{
    setObjectName(QStringLiteral("ai-chat-history-button"));
    setAutoRaise(true);
    setToolTip(aiChatText("Conversation History and AI Workspace"));
    setIconSize(QSize(28, 16));
    setDarkAppearance(false);
    connect(this, &QToolButton::clicked, this, &AIChatHistoryMenuButton::toggleMenu);
}

void AIChatHistoryMenuButton::setDarkAppearance(bool dark)
{
    m_popup->setDarkAppearance(dark);
    // The clock and the small chevron side by side in one icon, in the wallpaper's ink.
    const DesktopDashboardPalette& palette
        = dark ? DesktopDashboardPalette::darkWallpaper() : DesktopDashboardPalette::lightWallpaper();
    QPixmap label(QSize(28, 16) * devicePixelRatioF());
    label.setDevicePixelRatio(devicePixelRatioF());
    label.fill(Qt::transparent);
    {
        QPainter painter(&label);
        painter.setOpacity(0.56);
        aiChatLineSymbol("clock.arrow.circlepath", palette.appKitInk).paint(&painter, QRect(0, 0, 16, 16));
        aiChatLineSymbol("chevron.down", palette.appKitInk).paint(&painter, QRect(19, 5, 7, 7));
    }
    setIcon(QIcon(label));
}

bool AIChatHistoryMenuButton::showsConversationMenu() const
{
    return m_popup->isVisible();
}

void AIChatHistoryMenuButton::toggleMenu()
{
    if (m_popup->isVisible()) {
        m_popup->hide();
    } else {
        m_popup->popUpBelow(this);
    }
}

} // namespace quillfen
