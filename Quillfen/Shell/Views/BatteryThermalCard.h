#pragma once

#include "Quillfen/Shell/BatteryThermalCardText.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace quillfen {

class AppModel;

// The popover's middle card: the latest battery temperature coloured against the user's threshold,
// the thermal state, the model's safety message, and a row that opens the temperature history.
class BatteryThermalCard final : public QWidget {
    Q_OBJECT

public:
    // `openWindow` opens a window by its identifier (one of `WindowIdentifiers`).
    BatteryThermalCard(AppModel& model, std::function<void(const QString&)> openWindow, QWidget* parent = nullptr);

    // What the card shows now (for the views that host it and for tests).
    QString temperatureText() const;
    CardColor temperatureColor() const { return m_temperatureColor; }
    QString thermalText() const;
    CardColor thermalColor() const { return m_thermalColor; }
    // The safety message, empty while the model has none.
    QString safetyText() const;
    QPushButton* historyButton() const { return m_historyButton; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void styleHistoryButton();

    AppModel& m_model;
    std::function<void(const QString&)> m_openWindow;
    QLabel* m_temperature = nullptr;
    QLabel* m_thermal = nullptr;
    QLabel* m_safety = nullptr;
    QPushButton* m_historyButton = nullptr;
    CardColor m_temperatureColor = CardColor::secondary;
    CardColor m_thermalColor = CardColor::secondary;
    QString m_safetyText;
};

} // namespace quillfen
