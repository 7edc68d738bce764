/*
 * Builds a painted push button that starts the update and mirrors the installation's state, and
 * wraps it in an offer for the dashboard. The controller's three observed values all lead to
 * refresh(), which sets the enabled state, tooltip and accessible name and asks for a repaint;
 * paintEvent() then reads the progress again through label(). The controller is held weakly, so a
 * button that outlives it keeps its last enabled state and paints its title.
 */
#include "Quillfen/Shell/Views/DesktopUpdateButton.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DashboardUpdateOffer.h"
#include "Quillfen/Shell/AppUpdateController.h"
#include "Quillfen/Shell/ShellText.h"
#include "Quillfen/Shell/UpdateButtonStyle.h"
#include "Quillfen/Shell/Views/ShellStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace quillfen {

DesktopUpdateButton::DesktopUpdateButton(
    AppUpdateController& updates, HalvaneThemeColor themeColor, QString title, QWidget* parent)
    : QAbstractButton(parent)
    , m_updates(&updates)
    , m_themeColor(themeColor)
    , m_title(std::move(title))
{
    setObjectName(QStringLiteral("updateButton"));
    // The height is fixed at 32 while the width expands, so the 160 in sizeHint() is only a
    // preference that a layout may stretch or shrink.
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_updates) {
            m_updates->installUpdate();
        }
    });
    const auto redraw = [this] { refresh(); };
    updates.isInstalling.observe(this, redraw);
    updates.downloadPercentage.observe(this, redraw);
    updates.statusText.observe(this, redraw);
    // No observer has to fire first: a button made during a running installation starts out
    // disabled.
    refresh();
}

void DesktopUpdateButton::setThemeColor(HalvaneThemeColor color)
{
    m_themeColor = color;
    update();
}

QString DesktopUpdateButton::label() const
{
    if (m_updates && m_updates->isInstalling.peek()) {
        // Only %1 is a placeholder; the second percent sign stays literal, so 42 becomes "42%".
        return QStringLiteral("%1%").arg(m_updates->downloadPercentage.peek());
    }
    return shellText(m_title.toUtf8().constData());
}

QSize DesktopUpdateButton::sizeHint() const
{
    return {160, 32};
}

void DesktopUpdateButton::refresh()
{
    if (!m_updates) {
        return;
    }
    const bool installing = m_updates->isInstalling.peek();
    setEnabled(!installing);
    // Qt tooltips guess whether a string is rich text, so the status passes through
    // displayTextForAutoFormat() first.
    setToolTip(displayTextForAutoFormat(m_updates->statusText.peek()));
    setAccessibleName(installing ? shellText("Downloading update: %1 percent").arg(m_updates->downloadPercentage.peek())
                                 : shellText("Update Zentrova"));
    update();
}

void DesktopUpdateButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill
        = QColor::fromRgbF(float(m_themeColor.red), float(m_themeColor.green), float(m_themeColor.blue), 1.0F);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, fill);

    // The text colour is chosen from the same three components as the fill, so both change
    // together with the theme.
    const bool black = updateButtonUsesBlackText(m_themeColor.red, m_themeColor.green, m_themeColor.blue);
    painter.setPen(black ? Qt::black : Qt::white);
    // The caption size (12 pixels at the standard text size), semibold, at the text size of the window
    // or panel the button sits in.
    QFont font = scaledFont(*this, 9, QFont::DemiBold);
    const bool installing = m_updates && m_updates->isInstalling.peek();
    QString text = label();
    if (installing) {
        text = QStringLiteral("⤓  ") + text; // the download symbol before the percentage
        font.setStyleHint(QFont::Monospace);
    } else {
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    }
    painter.setFont(font);
    painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter, text);
}

void offerUpdatesToDashboard(AppUpdateController* updates)
{
    if (updates == nullptr) {
        setDashboardUpdateOffer({});
        return;
    }
    DashboardUpdateOffer offer;
    offer.availableVersion = &updates->availableVersion;
    // The factory can run long after this function has returned, so it checks a weak pointer and
    // answers null once the controller is gone.
    offer.makeButton
        = [controller = QPointer<AppUpdateController>(updates)](AppModel& model, QWidget* parent) -> QWidget* {
        if (!controller) {
            return nullptr;
        }
        auto* button = new DesktopUpdateButton(*controller, model.halvaneThemeColor.peek(), "UPDATE", parent);
        // The constructor took the colour of that moment; this observer passes on the later ones.
        model.halvaneThemeColor.observe(
            button, [button, &model] { button->setThemeColor(model.halvaneThemeColor.peek()); });
        return button;
    };
    setDashboardUpdateOffer(std::move(offer));
}

} // namespace quillfen
