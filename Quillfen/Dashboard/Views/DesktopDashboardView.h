#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/DesktopDisplayContext.h"
#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Dashboard/DesktopSide.h"
#include "Quillfen/Dashboard/Views/DashboardColumnEditing.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QTimer;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QScrollArea;
class QLabel;

namespace quillfen {

class AppModel;
class DesktopDashboardView;
class DesktopModuleTitle;

// One module's card in a column: its title row (a button over it expands the module) and the content
// of the module's own subsystem, as tall as the height estimate says. In arrange mode it is a tile that
// shows the same content, which takes no clicks, is dragged wherever it is pressed, takes drops, and
// carries a remove button and a drag handle over its top trailing corner. Pressing
// elsewhere on a card outside arrange mode moves the column's panel. The column keeps it for as long as
// it shows the module and its presentation stays the same: a new height, a new place in the column or
// a new style is given to the card as it is.
class DesktopModuleCard : public WindowDragArea {
    Q_OBJECT

public:
    // What the card is made for; a change of it makes the card anew.
    struct Presentation {
        bool arranging = false;
        bool weatherPlaceholder = false;
        bool expanded = false; // in the expanded module panel
        bool detached = false; // in a panel of its own
        bool fullDesktop = false; // in Dera Dovodov
        bool operator==(const Presentation&) const = default;
    };
    static Presentation presentationIn(const DesktopDashboardView& column, DesktopModule module);

    DesktopModuleCard(DesktopDashboardView& column, DesktopModule module, double height, QWidget* parent);

    DesktopModule module() const { return m_module; }
    const Presentation& presentation() const { return m_presentation; }
    bool isTargeted() const { return m_targeted; }
    // Takes the column's new palette and text size: its title row and, through the module's own
    // restyling, its content. False, with the card unchanged, when it cannot (a tile, the weather's
    // placeholder, content that does not restyle itself): the column makes it anew.
    bool restyle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    DesktopDashboardView& m_column;
    DesktopModule m_module;
    Presentation m_presentation;
    bool m_arranging;
    bool m_targeted = false;
    QPoint m_pressPosition;
    QWidget* m_usageRegion = nullptr;
    DesktopModuleTitle* m_title = nullptr;
    QPushButton* m_titleButton = nullptr;
    // Over content that heads itself the title button lets the pointer through to the content's own
    // controls; a click that none of them takes reaches the card, which gives it to the title button.
    bool m_titleButtonUnderContent = false;
    std::optional<QPoint> m_titlePress;
    QWidget* m_content = nullptr;
    QWidget* m_arrangeControls = nullptr;
};

// The view that fills one dashboard column (or, given one module, the body of the expanded module
// panel): the header row, the update button while an update is on offer (in one column of the screen),
// then the cards of the column's modules in the layout's order, and in arrange
// mode the add-module bar. It follows the model and is sized from the height estimates, never from its
// laid-out content. It keeps one card for each module it shows: a change of the estimates resizes the
// cards, a module shown or hidden adds or removes its card alone, a new order moves the cards, a new
// palette or text size is handed to each card, and only a card whose presentation changed is made anew.
class DesktopDashboardView : public QWidget {
    Q_OBJECT

public:
    struct Configuration {
        DesktopSide side = DesktopSide::left;
        DesktopDisplayContext displayContext = DesktopDisplayContext::primary;
        std::string displayID;
        double maximumPanelHeight = 852;
        std::optional<DesktopModule> expandedModule; // the expanded presentation
        // One card alone, as a column shows it, with no header and no padding: a preview of the module
        // outside the desktop (the first-run setup's).
        std::optional<DesktopModule> previewedModule;
        std::optional<double> expandedPresentationWidth;
    };

    static constexpr double columnWidth = 358;
    static constexpr double contentPadding = 14;
    static constexpr double stackWidth = 330;
    static constexpr double rowSpacing = 12;
    static constexpr double headerHeight = 20;

    DesktopDashboardView(AppModel& model, Configuration configuration, QWidget* parent = nullptr);

    AppModel& model() const { return m_model; }
    const Configuration& configuration() const { return m_configuration; }
    const DesktopDashboardPalette& palette() const { return m_palette; }
    QColor themeColor() const;
    double fontScale() const;

    // The button that installs the update on offer, once this column has shown it.
    QWidget* updateButton() const { return m_updateButton; }
    // The column's cards, which scroll when they are taller than the column; the marks at its bottom and
    // top edges that say more lies below or above (shown only then).
    QScrollArea* cardScroll() const { return m_scroll; }
    QWidget* moreBelowMark() const;
    QWidget* moreAboveMark() const;
    // The modules listed, in order.
    const std::vector<DesktopModule>& listedModules() const { return m_listed; }
    // The frame size the view asks for, from the estimates.
    QSize preferredSize() const;
    bool launchRevealIsComplete() const { return m_launchRevealIsComplete; }
    // Plays the staggered fade-in again (a column, when the personalised desktop opens); the expanded
    // presentation ignores it.
    void replayLaunchReveal();

    DashboardColumnHeaderState& headerState() { return m_header; }
    void setTargetedModule(std::optional<DesktopModule> module);
    std::optional<DesktopModule> targetedModule() const { return m_targetedModule; }
    void setLaneTargeted(bool targeted);
    bool laneIsTargeted() const { return m_laneIsTargeted; }
    bool dropModule(const QStringList& dropped, std::optional<DesktopModule> target);
    // Calls the model's column drag handler (began or ended) with this column's side and screen.
    void notifyColumnDrag(bool began);

    // The tallest the column may be on its screen (the screen's room changed); the cards follow when it
    // differs.
    void setMaximumPanelHeight(double height);
    // The expanded presentation: the height its card measured its content at, which it is sized from
    // from then on (a column ignores it).
    void setExpandedContentHeight(double height);
    std::optional<double> expandedContentHeight() const { return m_expandedContentHeight; }

    // Brings the header and the cards up to date with the model now (the view also does it on its own
    // after every change it observes). While one of its tiles is being dragged it waits for the drag to
    // end: the tile runs the drag.
    void synchronize();
    void setTileDragInProgress(bool inProgress);
    // The card of `module`, while the view shows it.
    DesktopModuleCard* card(DesktopModule module) const;
    // The opacity of the glass (the palette's surface colour) behind the cards that keeps the column's
    // text legible on what shows behind the column; 0 where that ground is legible as it is.
    double legibilityGlassOpacity() const { return m_glassOpacity; }

signals:
    // The view took another preferred size (a card grew or shrank, a card came or went, the module search
    // showed its list): the window that holds the view lays itself out again.
    void preferredSizeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the cards are styled from; a change of the palette or the text size restyles them.
    struct Style {
        bool dark = false;
        double fontScale = 1;
        bool operator==(const Style&) const = default;
    };

    void observeModel();
    void scheduleSynchronize();
    // Puts `widget` (a card or the add-module bar) out of the column; it goes once the event that got
    // here has ended (it may be the sender of a click).
    void retire(QWidget* widget);
    void buildHeader();
    void updateHeader();
    void updateSearchResults();
    void startLaunchReveal();
    // Reads what shows behind the column again, a moment after the last change to it (a move, a new
    // desktop picture, a compositing manager that starts or stops), and sets the glass it needs.
    void scheduleGlassCheck();
    void updateGlass();
    // The height of `module`'s card in this view.
    double cardHeight(const DashboardEstimateState& state, DesktopModule module) const;

    AppModel& m_model;
    Configuration m_configuration;
    DesktopDashboardPalette m_palette;
    DashboardColumnHeaderState m_header;
    std::vector<DesktopModule> m_listed;
    std::optional<DesktopModule> m_targetedModule;
    bool m_laneIsTargeted = false;
    bool m_launchRevealIsComplete = false;
    bool m_synchronizeScheduled = false;
    // What the cards were sized from at the last synchronization.
    DashboardEstimateState m_estimateState;
    std::optional<double> m_expandedContentHeight;
    std::optional<Style> m_style;
    bool m_tileDragInProgress = false;
    bool m_synchronizePending = false;
    QSize m_builtSize;
    double m_glassOpacity = 0;
    QTimer* m_glassCheck = nullptr;
    QPointer<QWidget> m_watchedWindow;
    std::map<DesktopModule, DesktopModuleCard*> m_cards;
    // What the add-module bar offers.
    std::vector<DesktopModule> m_addable;

    QVBoxLayout* m_layout = nullptr;
    WindowDragArea* m_headerRow = nullptr;
    DesktopIconButton* m_arrangeLeading = nullptr;
    DesktopIconButton* m_arrangeTrailing = nullptr;
    QLabel* m_brandTitle = nullptr;
    QPushButton* m_presetTitleButton = nullptr;
    QLineEdit* m_presetNameEditor = nullptr;
    std::vector<QPushButton*> m_presetDots;
    QWidget* m_searchField = nullptr;
    QLineEdit* m_searchEditor = nullptr;
    QFrame* m_searchResults = nullptr;
    QWidget* m_updateButton = nullptr;
    QScrollArea* m_scroll = nullptr;
    class ColumnScrollMark;
    ColumnScrollMark* m_moreBelow = nullptr;
    ColumnScrollMark* m_moreAbove = nullptr;
    void placeScrollMarks();
    QWidget* m_stack = nullptr;
    QVBoxLayout* m_stackLayout = nullptr;
    QToolButton* m_addModuleControl = nullptr;
};

} // namespace quillfen
