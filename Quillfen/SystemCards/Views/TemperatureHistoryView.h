#pragma once

#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/SystemCards/TemperatureHistoryChart.h"
#include "Quillfen/SystemCards/Views/TemperatureChartPainter.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>

class QAbstractButton;
class QLabel;
class QMessageBox;
class QPushButton;
class QStackedLayout;

namespace quillfen {

class AppModel;

// Asks the user where to save a file. Empty when the user cancelled.
class SavePathChooser {
public:
    virtual ~SavePathChooser() = default;
    // `defaultName` fills the name field; `filter` limits the types ("CSV files (*.csv)").
    virtual std::optional<std::string> chooseSavePath(
        QWidget* parent, const QString& defaultName, const QString& filter)
        = 0;
};

// The desktop's save dialog, application-modal.
class FileDialogSavePathChooser final : public SavePathChooser {
public:
    std::optional<std::string> chooseSavePath(
        QWidget* parent, const QString& defaultName, const QString& filter) override;
};

// The chart of the history window: draws what it was given, nothing per sample.
class TemperatureChartView final : public QWidget {
public:
    explicit TemperatureChartView(QWidget* parent = nullptr);
    void setData(TemperatureChartData data);
    const TemperatureChartData& data() const { return m_data; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TemperatureChartData m_data;
};

// The "Temperature History" window's content: the range picker, the current, low and high readings
// and the thermal state, the chart of the chosen range (or the empty state), and the CSV export of
// the whole history. It reads the model and follows every value it shows; it writes nothing back.
class TemperatureHistoryView final : public QWidget {
public:
    explicit TemperatureHistoryView(
        AppModel& model, std::shared_ptr<SavePathChooser> chooser = {}, QWidget* parent = nullptr);

    TemperatureHistoryRange range() const { return m_range; }
    void setRange(TemperatureHistoryRange range);

    // Saves every stored sample as CSV where the user chooses; a failed write sets `exportError` and
    // shows the "Export Failed" alert.
    void exportCSV();
    const std::optional<QString>& exportError() const { return m_exportError; }
    void dismissExportError();

    // What is shown, for the tests.
    const TemperatureHistorySummary& summary() const { return m_summary; }
    bool showsEmptyState() const;
    // The empty state's line below its title: how a history comes about, or that none can.
    QString emptyStateDescription() const;
    bool exportEnabled() const;
    const std::vector<TemperatureChartPoint>& chartPoints() const { return m_points; }
    TemperatureChartView& chart() const { return *m_chart; }
    QMessageBox* exportAlert() const { return m_alert; }

protected:
    // The window's root gives the text size (its font) and the tint (the palette's highlight); the
    // texts sized here and the tinted symbols follow both.
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void scheduleRefresh();
    QWidget* makeStatTile(const QString& symbol, const char* title, QLabel** value);
    // Gives `widget` the window's font at `factor` of its size, now and whenever the window's font changes.
    void setSizedFont(QWidget& widget, double factor, QFont::Weight weight = QFont::Normal);
    void applyTint();

    AppModel& m_model;
    std::shared_ptr<SavePathChooser> m_chooser;
    TemperatureHistoryRange m_range = TemperatureHistoryRange::day;
    std::optional<QString> m_exportError;
    TemperatureHistorySummary m_summary;
    std::vector<TemperatureChartPoint> m_points;

    std::map<TemperatureHistoryRange, QAbstractButton*> m_rangeButtons;
    QLabel* m_current = nullptr;
    QLabel* m_low = nullptr;
    QLabel* m_high = nullptr;
    QLabel* m_thermalState = nullptr;
    QStackedLayout* m_chartStack = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyDescription = nullptr;
    TemperatureChartView* m_chart = nullptr;
    QPushButton* m_exportButton = nullptr;
    QMessageBox* m_alert = nullptr;
    ObservationTracking m_tracking;
    bool m_refreshScheduled = false;
    struct SizedFont {
        QPointer<QWidget> widget;
        double factor;
        QFont::Weight weight;
    };
    std::vector<SizedFont> m_sizedFonts;
    std::vector<QPointer<QLabel>> m_tintedSymbols;
};

} // namespace quillfen
