/*
 * Builds the full-screen documents page around one card and restyles the page as the model's
 * settings change. The constructor makes the card, subscribes to the appearance, theme colour and
 * text size, then applies them once. Later changes run the same applyAppearance, which rereads all
 * three values.
 */
#include "Quillfen/Documents/Views/FullDesktopDocumentsView.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Documents/Views/DesktopDocumentsModule.h"

#include <QApplication>
#include <QVBoxLayout>

#include <initializer_list>

namespace quillfen {

FullDesktopDocumentsView::FullDesktopDocumentsView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("fullDesktopDocuments"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    m_card = new DesktopDocumentsModule(model, model.documents(), true, true,
        DesktopDashboardPalette::forDarkDesktopAppearance(model.usesDarkDesktopAppearance.peek()), 1, this);
    layout->addWidget(m_card, 1);
    // All three values lead to one handler that recomputes everything, so their order of change
    // does not matter. A further setting read in applyAppearance has to join this list, or its
    // changes would not reach the page.
    for (const ObservableBase* observable : std::initializer_list<const ObservableBase*>{
             &model.usesDarkDesktopAppearance, &model.halvaneThemeColor, &model.appFontSize}) {
        observable->observe(this, [this] { applyAppearance(); });
    }
    applyAppearance();
}

void FullDesktopDocumentsView::applyAppearance()
{
    // The window background and text of the desktop's appearance, the theme colour as the accent.
    const bool dark = m_model.usesDarkDesktopAppearance.peek();
    // Starting from the application's palette, not the page's current one, keeps earlier calls
    // from leaving colours behind.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xEC, 0xEC, 0xEC));
    palette.setColor(QPalette::WindowText, dark ? QColor(0xF2, 0xF2, 0xF2) : QColor(0x1D, 0x1D, 0x1F));
    palette.setColor(QPalette::Text, dark ? QColor(0xF2, 0xF2, 0xF2) : QColor(0x1D, 0x1D, 0x1F));
    palette.setColor(QPalette::Base, dark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::Button, dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xF6, 0xF6, 0xF6));
    palette.setColor(QPalette::ButtonText, dark ? QColor(0xF2, 0xF2, 0xF2) : QColor(0x1D, 0x1D, 0x1F));
    const HalvaneThemeColor theme = m_model.halvaneThemeColor.peek();
    const QColor tint = QColor::fromRgbF(
        static_cast<float>(theme.red), static_cast<float>(theme.green), static_cast<float>(theme.blue), 1.0F);
    palette.setColor(QPalette::Highlight, tint);
    setPalette(palette);
    QFont font = QApplication::font();
    // The scale is applied to the application's font size, so repeated changes do not multiply: 10
    // points at a scale of 1.2 give 12, whatever size was set before.
    font.setPointSizeF(font.pointSizeF() * scale(m_model.appFontSize.peek()));
    setFont(font);
}

} // namespace quillfen
