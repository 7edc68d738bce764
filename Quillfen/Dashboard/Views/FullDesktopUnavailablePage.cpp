#include "Quillfen/Dashboard/Views/FullDesktopUnavailablePage.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace quillfen {

namespace {

QString text(const char* english)
{
    return QCoreApplication::translate("FullDesktopUnavailablePage", english);
}

QLabel* line(const QString& content, int pixelSize, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

} // namespace

FullDesktopUnavailablePage::FullDesktopUnavailablePage(
    AppModel& model, const QString& title, const QString& systemImage, const QString& unavailableLine, QWidget* parent)
    : QWidget(parent)
{
    const bool dark = model.usesDarkDesktopAppearance.peek();
    const DesktopDashboardPalette& inks = DesktopDashboardPalette::forDarkDesktopAppearance(dark);
    const double fontScale = scale(model.appFontSize.peek());
    const auto pixels = [fontScale](double size) { return static_cast<int>(std::lround(size * fontScale)); };

    // The window background of the appearance, under the whole page.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, dark ? QColor(50, 50, 50) : QColor(236, 236, 236));
    colours.setColor(QPalette::WindowText, inks.ink);
    colours.setColor(QPalette::ButtonText, inks.ink);
    setPalette(colours);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->addWidget(new DesktopModuleTitle(title, systemImage, inks, fontScale * 1.6, this));
    header->addStretch(1);
    auto* exit = new QPushButton(systemSymbolGlyph(QStringLiteral("arrow.down.right.and.arrow.up.left"))
            + QLatin1Char(' ') + text("Exit Dera Dovodov"),
        this);
    exit->setObjectName(QStringLiteral("exitFullDesktopButton"));
    exit->setFlat(true);
    QPointer<AppModel> weakModel(&model);
    connect(exit, &QPushButton::clicked, this, [weakModel] {
        if (weakModel) {
            weakModel->exitFullDesktopModule();
        }
    });
    header->addWidget(exit);
    column->addLayout(header);

    QColor secondary = inks.ink;
    secondary.setAlphaF(0.68F);
    m_activity = line(QString(), pixels(13), secondary, this);
    m_activity->setObjectName(QStringLiteral("fullDesktopActivity"));
    m_activity->hide();
    column->addWidget(m_activity);

    m_message = line(QString(), pixels(13), QColor(255, 149, 0), this);
    m_message->setObjectName(QStringLiteral("fullDesktopMessage"));
    m_message->hide();
    column->addWidget(m_message);

    auto* unavailable = line(unavailableLine, pixels(15), secondary, this);
    unavailable->setObjectName(QStringLiteral("fullDesktopUnavailable"));
    unavailable->setAlignment(Qt::AlignCenter);
    column->addStretch(1);
    column->addWidget(unavailable);
    column->addStretch(2);
}

void FullDesktopUnavailablePage::setActivity(const std::optional<QString>& activity)
{
    m_activity->setText(activity.value_or(QString()));
    m_activity->setVisible(activity.has_value());
}

void FullDesktopUnavailablePage::setMessage(const std::optional<QString>& message)
{
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
}

void FullDesktopUnavailablePage::followMessage(Observable<std::optional<std::string>>& message)
{
    const auto refresh = [this, &message] {
        const auto& text = message.peek();
        setMessage(text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt);
    };
    message.observe(this, refresh);
    refresh();
}

} // namespace quillfen
