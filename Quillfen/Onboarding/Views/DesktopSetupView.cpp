/*
 * Builds the first-run setup card: a row of stage labels, a title, and a body and footer that are
 * replaced whenever the tour's stage changes. Buttons and checkboxes write to observables, and
 * blocks registered with keepUpdated read them back into labels, rows and fills. The model takes
 * the choices only when the keep-awake stage's forward button calls applyPersonalization(), which
 * also moves the tour to the last stage. There a timer reveals the chosen modules row by row, and
 * the buttons that leave the setup are enabled when it ends.
 */
#include "Quillfen/Onboarding/Views/DesktopSetupView.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/AppModel/ApplicationBundleSize.h"
#include "Quillfen/Dashboard/Views/DesktopDashboardView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Onboarding/DesktopSetupContent.h"
#include "Quillfen/Onboarding/Views/DesktopOnboardingController.h"
#include "Quillfen/Onboarding/Views/OnboardingStyle.h"
#include "Quillfen/Settings/Views/SettingsControls.h"
#include "Quillfen/Wallpapers/DesktopWallpaperService.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>

namespace quillfen {

namespace {

// Kept in the order of the enum's values: `stageLabels` here and `titles` in the constructor are
// matched to it by position, and `titles` is indexed with the stage's own value. A stage added in
// the middle needs an entry at the same place in all three, and the header label array needs the
// room.
constexpr std::array<DesktopSetupStage, 5> stages{DesktopSetupStage::intro, DesktopSetupStage::modules,
    DesktopSetupStage::backdrop, DesktopSetupStage::keepAwake, DesktopSetupStage::personalizing};
constexpr std::array<const char*, 5> stageLabels{
    "Welcome", "1 · Modules", "2 · Backdrop", "3 · Keep-Awake", "4 · Your desktop"};

// Used for object names only. The characters are read up to a terminating zero, so the raw value's
// text has to end in one.
QString moduleName(DesktopModule module)
{
    return QString::fromLatin1(rawValue(module).data());
}

// A vertical scroll view around `content`, its thin indicator shown only while the content does not fit.
QScrollArea* scrolling(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(content->objectName() + QStringLiteral(".scroll"));
    // The scroll area takes ownership of `content`, which is why callers may build it without a
    // parent.
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(tourScrollAreaStyle());
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// Makes an empty widget with a margin-free vertical layout and hands the layout back through
// `layout`, so callers can add to it without casting the widget's own layout. Without a parent the
// widget belongs to the caller until a scroll area or a layout adopts it.
QWidget* column(QWidget* parent, int spacing, QVBoxLayout** layout)
{
    auto* widget = new QWidget(parent);
    auto* stack = new QVBoxLayout(widget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    *layout = stack;
    return widget;
}

// Takes every item out of `layout`; its widgets go once the current event is done.
void clearLayout(QLayout* layout)
{
    // takeAt() hands the item to the caller, hence the delete below; that frees the layout's item,
    // not the widget. The widget is hidden at once because it stays a child of its parent until
    // the event loop deletes it, and would otherwise still be painted among its replacements.
    // Widgets inside a nested layout are not reached, so the stacks cleared here hold whole row
    // widgets and stretches.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
}

// A checkbox on the setup's dark ground: its text white, and its check mark dark on the box's white
// (the style draws the mark in the text colour of the palette, so a style sheet colour would make it white
// on white).
QCheckBox* onDarkGround(QCheckBox* box, bool bold = false)
{
    QPalette colours = box->palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, QColor(15, 18, 26));
    box->setPalette(colours);
    if (bold) {
        QFont font = box->font();
        font.setWeight(QFont::DemiBold);
        box->setFont(font);
    }
    return box;
}

// Whether `module` is among the tour's selected modules, and the change of that, for a checkbox.
QCheckBox* selectionToggle(
    DesktopOnboardingController& tour, DesktopModule module, const QString& text, QWidget* parent)
{
    // The box reads the selection with get() and so follows changes made elsewhere: the list row
    // and the preview card each have a box for the same module, and ticking one ticks the other.
    // `tour` is held by reference and has to outlive the box.
    return onDarkGround(boundToggle(
        text, [&tour, module] { return tour.selectedModules.get().count(module) != 0; },
        [&tour, module](bool on) {
            // The set is copied, changed and then set whole, since set() is what announces the
            // change. Adding a module twice or removing an absent one leaves the contents as they
            // were.
            auto selected = tour.selectedModules.peek();
            if (on) {
                selected.insert(module);
            } else {
                selected.erase(module);
            }
            tour.selectedModules.set(std::move(selected));
        },
        parent));
}

QLabel* wrapping(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

// A titled paragraph: the title with its symbol, and the detail wrapping onto as many lines as it needs.
QWidget* featureRow(const char* title, const char* symbol, const char* detail, QWidget* parent)
{
    QVBoxLayout* stack = nullptr;
    QWidget* row = column(parent, 7, &stack);
    auto* heading = tourLabel(symbolGlyph(symbol) + QStringLiteral("  ") + onboardingText(title), row, 13, 600);
    heading->setProperty("symbol", QString::fromLatin1(symbol));
    stack->addWidget(heading);
    stack->addWidget(wrapping(tourLabel(onboardingText(detail), row, 13, 400, 0.76)));
    return row;
}

// A checkbox with a headline title bound to `property`, and its detail, on a rounded fill.
QWidget* choiceCard(
    Observable<bool>& property, const char* name, const char* title, const char* detail, QWidget* parent)
{
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("choice.%1").arg(QLatin1String(name)));
    setRoundedFill(card, 12, 0.06);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(8);
    // `property` is captured by reference and written straight away, so it has to outlive the
    // card; both callers pass members of the tour controller.
    auto* box = boundToggle(
        onboardingText(title), [&property] { return property.get(); }, [&property](bool on) { property.set(on); },
        card);
    box->setObjectName(QLatin1String(name));
    onDarkGround(box, true);
    stack->addWidget(box);
    stack->addWidget(wrapping(tourLabel(onboardingText(detail), card, 11, 400, 0.7)));
    return card;
}

// `name` is more than a label: pressDefaultButton() finds the footer's main button by it, under
// `forward` or `goToDesktop`.
QPushButton* footerButton(const char* title, const char* name, bool prominent, QWidget* parent)
{
    auto* button = new QPushButton(onboardingText(title), parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumHeight(32);
    button->setStyleSheet(prominent ? QStringLiteral("QPushButton { color: black; background: white; border-radius: "
                                                     "8px; padding: 6px 16px; font-weight: 600; } QPushButton:disabled "
                                                     "{ background: rgba(255,255,255,0.35); }")
                                    : QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,0.12); "
                                                     "border-radius: 8px; padding: 6px 16px; } QPushButton:disabled { "
                                                     "color: rgba(255,255,255,0.4); }"));
    return button;
}

} // namespace

DesktopSetupView::DesktopSetupView(DesktopOnboardingController& tour, QWidget* parent)
    : QFrame(parent)
    , m_tour(tour)
{
    setObjectName(QStringLiteral("desktopSetupView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#desktopSetupView { background: rgb(15,18,26); border-radius: 24px; border: 1px "
                                 "solid rgba(255,255,255,0.14); }"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(28, 28, 28, 28);
    m_column->setSpacing(18);
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    for (std::size_t i = 0; i < stages.size(); ++i) {
        auto* label = tourLabel(onboardingText(stageLabels[i]), this, 12);
        label->setObjectName(QStringLiteral("stageLabel%1").arg(i));
        m_headerLabels[i] = label;
        header->addWidget(label);
    }
    header->addStretch(1);
    m_column->addLayout(header);
    m_title = tourLabel(QString(), this, 29, 300);
    m_title->setObjectName(QStringLiteral("stageTitle"));
    // A label takes no keyboard focus by default; this lets Tab and a click reach the title that
    // showStage() focuses.
    m_title->setFocusPolicy(Qt::StrongFocus);
    m_title->setWordWrap(true);
    m_column->addWidget(m_title);

    // Building a stage reads other observables too, such as the selection that startReveal()
    // counts with get(), so this block may run again while the stage is the same. The test against
    // `m_shownStage` then keeps the body, with its scroll position and preview, instead of
    // rebuilding it. The title must already exist here, since the first run calls showStage(),
    // which focuses it.
    keepUpdated(this, [this] {
        const DesktopSetupStage stage = effectiveStage();
        if (m_shownStage != stage) {
            showStage(stage);
        }
    });
    // Text and styling live in a block of their own, because the last stage changes its title when
    // `m_ready` turns true and that must not touch the body. At keepAwake the title is `titles[3]`
    // and the fourth label is the heavier one; at personalizing it is `titles[4]` until the reveal
    // ends.
    keepUpdated(this, [this] {
        const DesktopSetupStage stage = effectiveStage();
        static const std::array<const char*, 5> titles{"Small app. Big possibilities.", "Make room for your day.",
            "Choose your atmosphere.", "Stay awake. Keep an eye on heat.", "Personalizing Zentrova…"};
        const bool ready = m_ready.get();
        m_title->setText(stage == DesktopSetupStage::personalizing && ready
                ? onboardingText("Your Zentrova is ready.")
                : onboardingText(titles[std::size_t(stage)]));
        m_title->setAccessibleName(m_title->text());
        for (std::size_t i = 0; i < stages.size(); ++i) {
            auto* label = static_cast<QLabel*>(m_headerLabels[i]);
            const bool current = stages[i] == stage;
            QFont font = label->font();
            font.setWeight(current ? QFont::DemiBold : QFont::Normal);
            label->setFont(font);
            // The stages not shown in the faintest ink that still reads on the card (5:1).
            label->setStyleSheet(
                QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(current ? 1.0 : 0.5));
            label->setProperty("selected", current);
        }
    });

    // The installed size, measured once per showing of the card.
    QPointer<DesktopSetupView> self(this);
    // The measurement can finish after the card is gone, so the coroutine holds a QPointer instead
    // of `this` and tests it before touching a member. Until then installedSizeText() words the
    // intro's badge from whatever `m_installedBytes` holds.
    m_sizeTask = TaskHandle::start([self](CancellationToken token) -> QCoro::Task<> {
        const std::optional<std::int64_t> bytes
            = co_await applicationBundleSize(QCoreApplication::applicationFilePath().toStdString(), token);
        if (self && !token.isCancelled()) {
            self->m_installedBytes.set(bytes);
        }
    });
}

DesktopSetupView::~DesktopSetupView()
{
    // Asks a measurement still under way to stop; the token test after the await then drops its
    // result.
    m_sizeTask.cancel();
}

DesktopSetupStage DesktopSetupView::effectiveStage() const
{
    // With no setup stage set, the card falls back to the module choice.
    return m_tour.setupStage.get().value_or(DesktopSetupStage::modules);
}

// Acts for the footer's main button, whichever the stage has: `forward` on the first four stages,
// `goToDesktop` on the last, and no footer holds both. The click goes through the button's own
// handler, so it does the same as a mouse click. During the reveal `goToDesktop` is disabled and
// the call does nothing.
void DesktopSetupView::pressDefaultButton(const char* name)
{
    (void)name;
    if (!m_footer) {
        return;
    }
    for (const char* candidate : {"forward", "goToDesktop"}) {
        if (auto* button = m_footer->findChild<QPushButton*>(QLatin1String(candidate))) {
            if (button->isEnabled()) {
                button->click();
            }
            return;
        }
    }
}

void DesktopSetupView::showStage(DesktopSetupStage stage)
{
    // Read before the next line fills `m_shownStage`: it is empty only for the first stage shown,
    // which therefore appears without a fade.
    const bool changed = m_shownStage.has_value();
    m_shownStage = stage;
    // The old body and footer are hidden at once but deleted later, since the click that led here
    // may come from a button in that very footer, whose handler has to return first. Both pointers
    // are null on the first run.
    for (QPointer<QWidget>* old : {&m_body, &m_footer}) {
        if (*old) {
            (*old)->hide();
            (*old)->deleteLater();
        }
    }
    // Intro, backdrop and keep-awake scroll as a whole, so their contents are made without a
    // parent. The module and review bodies are direct children of the card, because they hold
    // scroll areas of their own and keep their heading text in place.
    switch (stage) {
    case DesktopSetupStage::intro:
        m_body = scrolling(makeIntro(), this);
        break;
    case DesktopSetupStage::modules:
        m_body = makeModules();
        break;
    case DesktopSetupStage::backdrop:
        m_body = scrolling(makeBackdrop(), this);
        break;
    case DesktopSetupStage::keepAwake:
        m_body = scrolling(makeKeepAwake(), this);
        break;
    case DesktopSetupStage::personalizing:
        m_body = makeReview();
        break;
    }
    m_body->setObjectName(QStringLiteral("stageBody"));
    // Position 2 comes after the header row and the title. An old body still waiting for deletion
    // is pushed down behind the new one and, being hidden, takes no room. The stretch of 1 gives
    // the body the height left over by the other parts.
    m_column->insertWidget(2, m_body, 1);
    m_footer = makeFooter(stage);
    m_column->addWidget(m_footer);
    if (changed && isVisible()) {
        // A change of stage eases in over 0.2 s: the new title, body and footer fade in.
        for (QWidget* entering : {static_cast<QWidget*>(m_title), m_body.data(), m_footer.data()}) {
            entering->show();
            animateEntrance(entering, 200, QEasingCurve::InOutQuad);
        }
    }
    // Comes after the body exists, because the reveal's timer becomes its child and the rows are
    // already listening.
    if (stage == DesktopSetupStage::personalizing) {
        startReveal(m_body);
    }
    m_title->setFocus(); // the new stage's title takes the focus, so assistive technology reads it
}

QWidget* DesktopSetupView::makeIntro()
{
    QVBoxLayout* stack = nullptr;
    QWidget* intro = column(nullptr, 18, &stack);
    auto* badge = tourLabel(QString(), intro, 13, 600);
    badge->setObjectName(QStringLiteral("sizeBadge"));
    badge->setStyleSheet(QStringLiteral("color: white; background: rgba(255,255,255,0.07); border-radius: 14px; "
                                        "padding: 9px 14px;"));
    keepUpdated(badge, [this, badge] {
        badge->setText(symbolGlyph("leaf") + QStringLiteral("  ") + installedSizeText(m_installedBytes.get()));
    });
    stack->addWidget(badge, 0, Qt::AlignLeft);
    stack->addWidget(featureRow("Efficiency by design", "bolt",
        "Designed to use very little CPU and memory, with work that runs only when needed. Our ambition: the most "
        "efficient app ever made. Resource use depends on the modules and tasks you run.",
        intro));
    stack->addWidget(featureRow("Every module, ready for your agent", "waveform",
        "Every module connects to Zentrova’s agent controls. Speak naturally to add calendar events, reminders and "
        "to-dos, edit video, make music, play the synth or control podcasts. Ask about available system information, "
        "weather, earthquakes, flights, time zones, vocabulary, Moon phases, planetary positions and tide "
        "predictions. Analyze approved files in Documents; its contents aren’t exposed to general chat.",
        intro));
    stack->addWidget(featureRow("An advanced agentic harness", "brain",
        "Zentrova coordinates tools with a layered memory system: optional local structured memories, notes you "
        "explicitly ask it to remember, and automatic conversation compaction that summarizes older context. "
        "Relevant memory helps carry work forward. You can review and manage memory in Settings.",
        intro));
    stack->addWidget(wrapping(tourLabel(onboardingText("Start in AI Chat → Voice Mode, or type a message.")
            + QLatin1Char(' ') + onboardingText("Connected services and file access need your setup or approval."),
        intro, 10, 400, 0.65)));
    stack->addStretch(1);
    return intro;
}

QWidget* DesktopSetupView::makeModules()
{
    QVBoxLayout* stack = nullptr;
    QWidget* body = column(this, 14, &stack);
    stack->addWidget(wrapping(tourLabel(onboardingText("Check the tools you want. Choose a name to preview it. Add or "
                                                       "remove anything later with + or Edit on your desktop."),
        body, 11, 400, 0.7)));
    auto* picker = new SegmentedPicker({}, body);
    picker->setObjectName(QStringLiteral("moduleCategory"));
    picker->setAccessibleName(onboardingText("Module category"));
    // Each segment shows its category with the number of ticked modules in it, so three ticks in a
    // category read as its name followed by `· 3`. Reading the selection with get() makes the
    // counts follow a tick made in the list or in the preview.
    keepUpdated(picker, [this, picker] {
        const auto& selected = m_tour.selectedModules.get();
        QStringList labels;
        for (const ModuleDocumentationCategory category : allModuleDocumentationCategories) {
            const auto count = std::count_if(ModuleDocumentation::all().begin(), ModuleDocumentation::all().end(),
                [&](const ModuleDocumentation& entry) {
                    return entry.category == category && selected.count(entry.module) != 0;
                });
            QString label = QCoreApplication::translate("Zentrova", "%1 · %2");
            labels << label.arg(onboardingText(std::string(rawValue(category)).c_str())).arg(count);
        }
        picker->setOptions(labels);
        // Set after the options, so the index refers to the new labels. The category's enum value
        // serves as the index, and the handler below turns an index back into a category through
        // `allModuleDocumentationCategories`; both work only while that list follows the enum's
        // order.
        picker->setCurrentIndex(int(m_category.get()));
    });
    connect(picker, &SegmentedPicker::activated, picker, [this](int index) {
        const auto category = allModuleDocumentationCategories[std::size_t(index)];
        // Choosing the current category again keeps the preview; without this return it would jump
        // back to the category's first module.
        if (category == m_category.peek()) {
            return;
        }
        m_category.set(category);
        // The preview moves to the first module documented under the new category, so it does not
        // show one missing from the list beside it. A category without entries leaves the old
        // preview.
        for (const ModuleDocumentation& entry : ModuleDocumentation::all()) {
            if (entry.category == category) {
                m_preview.set(entry.module);
                break;
            }
        }
    });
    stack->addWidget(picker, 0, Qt::AlignLeft);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(20);
    QVBoxLayout* rowsStack = nullptr;
    QWidget* rows = column(nullptr, 5, &rowsStack);
    rows->setObjectName(QStringLiteral("moduleRows"));
    // The rows are made anew only when the category changes. Their checkboxes and highlights follow the
    // selection and the preview on their own: ticking a box must not remake the list under the pointer.
    const auto fillRows = [this, rows, rowsStack] {
        const ModuleDocumentationCategory category = m_category.peek();
        clearLayout(rowsStack);
        for (const ModuleDocumentation& entry : ModuleDocumentation::all()) {
            if (entry.category != category) {
                continue;
            }
            const DesktopModule module = entry.module;
            auto* row = new QWidget(rows);
            row->setObjectName(QStringLiteral("moduleRow.") + moduleName(module));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(8, 8, 8, 8);
            line->setSpacing(8);
            auto* box = selectionToggle(m_tour, module, QString(), row);
            box->setObjectName(QStringLiteral("include"));
            box->setAccessibleName(displayName(module));
            line->addWidget(box);
            auto* name = new QPushButton(
                literalButtonText(displayName(module)) + QStringLiteral("   ") + symbolGlyph("eye"), row);
            name->setObjectName(QStringLiteral("preview"));
            name->setFlat(true);
            name->setMinimumHeight(34);
            name->setAccessibleName(QCoreApplication::translate("Zentrova", "Preview %1").arg(displayName(module)));
            name->setStyleSheet(QStringLiteral("color: white; text-align: left; border: none; font-size: 12pt;"));
            connect(name, &QPushButton::clicked, row, [this, module] { m_preview.set(module); });
            line->addWidget(name, 1);
            // Each row watches the preview for itself: on a change the old row dims and the new
            // one lights up, with no row remade.
            keepUpdated(row, [this, row, module] { setRoundedFill(row, 9, m_preview.get() == module ? 0.12 : 0.035); });
            rowsStack->addWidget(row);
        }
        rowsStack->addStretch(1);
    };
    // Filled once by hand, then by the observer. fillRows() reads the category with peek() and is
    // registered for the category alone, so the selection its boxes read does not cause a refill.
    fillRows();
    m_category.observe(rows, fillRows);
    columns->addWidget(scrolling(rows, body), 1);

    auto* previewHolder = new QWidget;
    previewHolder->setObjectName(QStringLiteral("previewHolder"));
    auto* holderStack = new QVBoxLayout(previewHolder);
    holderStack->setContentsMargins(0, 0, 0, 0);
    // The card is made anew only when another module is previewed: what it reads while it is made (the
    // selection its checkbox shows, the side, the live card's own values) keeps its own widgets up to
    // date, so ticking its box leaves the card, and the column's scroll position, as they are.
    const auto fillPreview = [this, previewHolder, holderStack] {
        clearLayout(holderStack);
        holderStack->addWidget(makePreviewCard(m_preview.peek(), previewHolder));
        holderStack->addStretch(1);
    };
    fillPreview();
    m_preview.observe(previewHolder, fillPreview);
    columns->addWidget(scrolling(previewHolder, body), 1);
    stack->addLayout(columns, 1);
    return body;
}

QWidget* DesktopSetupView::makePreviewCard(DesktopModule module, QWidget* parent)
{
    const auto& all = ModuleDocumentation::all();
    // Every module passed in needs a page in the documentation list, as the result is dereferenced
    // directly. Modules picked in the rows or through a category come from that same list.
    const ModuleDocumentation& entry = *std::find_if(
        all.begin(), all.end(), [module](const ModuleDocumentation& page) { return page.module == module; });
    QVBoxLayout* stack = nullptr;
    QWidget* card = column(parent, 14, &stack);
    card->setObjectName(QStringLiteral("previewCard.") + moduleName(module));
    auto* header = new QHBoxLayout;
    auto* example
        = tourLabel(symbolGlyph(entry.symbol.c_str()) + QStringLiteral("  ") + onboardingText("Example preview"), card,
            10, 400, 0.6);
    header->addWidget(example);
    header->addStretch(1);
    auto* side = tourLabel(QString(), card, 10, 400, 0.6);
    side->setObjectName(QStringLiteral("previewSide"));
    keepUpdated(side, [this, side, module] { side->setText(m_tour.sideLabel(module)); });
    header->addWidget(side);
    stack->addLayout(header);
    auto* title = tourLabel(displayName(module), card, 13, 600);
    title->setObjectName(QStringLiteral("previewTitle"));
    stack->addWidget(title);

    // The module's own card, as a desktop column shows it, live but only to look at: it takes no input, so
    // that a preview never expands, moves or changes anything. Its timers and streams run while it shows,
    // as on the desktop. A module without a card of its own (or a tour without its model) shows its sample.
    auto* sample = new QWidget(card);
    sample->setObjectName(QStringLiteral("previewSample"));
    setRoundedFill(sample, 12, 0.06);
    sample->setMinimumHeight(85);
    auto* sampleStack = new QVBoxLayout(sample);
    AppModel* model = m_tour.model();
    if (model && hasDesktopModuleContent(module)) {
        // The card keeps its column width; where the preview is narrower it is cut at its trailing edge
        // rather than widening the preview past its column.
        sample->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // On the plain wallpaper of the desktop's appearance, the ground its ink is made for.
        keepUpdated(sample, [sample, model] {
            const QColor ground
                = wallpaperFillColor(model->usesDarkDesktopAppearance.get() ? HalvaneWallpaperStyle::darkGray
                                                                            : HalvaneWallpaperStyle::lightGray);
            setRoundedFill(sample, 12, 1.0,
                QStringLiteral("%1,%2,%3")
                    .arg(ground.red())
                    .arg(ground.green())
                    .arg(ground.blue())
                    .toLatin1()
                    .constData());
        });
        // The layout is told not to constrain `sample`, so the live card's width does not push
        // back on the preview; the height is set by hand below instead.
        sampleStack->setSizeConstraint(QLayout::SetNoConstraint);
        sampleStack->setContentsMargins(12, 12, 12, 12);
        DesktopDashboardView::Configuration configuration;
        configuration.previewedModule = module;
        auto* live = new DesktopDashboardView(*model, configuration, sample);
        live->setObjectName(QStringLiteral("livePreview"));
        // Neither clicks nor keys reach it: typing must not write the real note or start a recording.
        live->setAttribute(Qt::WA_TransparentForMouseEvents);
        live->setEnabled(false);
        sample->setAccessibleDescription(onboardingText(moduleExample(module)));
        // The 24 is the top and bottom margin of 12 each: a card that prefers 180 gets 204. This
        // replaces the minimum of 85 set above, which then holds for the text sample alone.
        sample->setMinimumHeight(live->preferredSize().height() + 24);
        sampleStack->addWidget(live, 0, Qt::AlignHCenter | Qt::AlignTop);
    } else {
        sampleStack->setContentsMargins(16, 16, 16, 16);
        auto* text = tourLabel(onboardingText(moduleExample(module)), sample, 19, 500);
        text->setObjectName(QStringLiteral("sampleText"));
        sampleStack->addWidget(text);
    }
    stack->addWidget(sample);
    auto* summary = wrapping(tourLabel(QString::fromStdString(entry.summary), card, 11, 400, 0.75));
    summary->setObjectName(QStringLiteral("previewSummary"));
    stack->addWidget(summary);
    if (const char* note = moduleNote(module)) {
        auto* noteLabel = wrapping(tourLabel(onboardingText(note), card, 10, 400, 0.65));
        noteLabel->setObjectName(QStringLiteral("previewNote"));
        stack->addWidget(noteLabel);
    }
    auto* include = selectionToggle(m_tour, module, onboardingText("Include on my desktop"), card);
    include->setObjectName(QStringLiteral("includeOnDesktop"));
    stack->addWidget(include);
    return card;
}

QWidget* DesktopSetupView::makeBackdrop()
{
    QVBoxLayout* stack = nullptr;
    QWidget* body = column(nullptr, 24, &stack);
    stack->addWidget(
        wrapping(tourLabel(onboardingText("Two independent choices. Your selection is applied when you personalize."),
            body, 11, 400, 0.7)));
    // The two cards write straight to the tour's switches without touching the desktop;
    // applyPersonalization() carries them over to the model later. Going back and forth between
    // stages therefore keeps the choices.
    stack->addWidget(choiceCard(m_tour.usesAutoWallpaper, "autoWallpaper", "AUTO wallpaper",
        "Replace your desktop wallpaper with Zentrova’s solid gray, following your computer’s Light and Dark "
        "appearance.",
        body));
    stack->addWidget(choiceCard(m_tour.usesAnimation, "animatedBackground", "Animated background",
        "Add a gently moving scene behind your modules, including over your own wallpaper. Motion pauses when hidden "
        "or Reduce Motion is on.",
        body));
    auto* wallpaper = tourLabel(QString(), body, 11);
    wallpaper->setObjectName(QStringLiteral("wallpaperStatus"));
    keepUpdated(wallpaper, [this, wallpaper] {
        wallpaper->setText(symbolGlyph("photo") + QStringLiteral("  ")
            + (m_tour.usesAutoWallpaper.get() ? onboardingText("AUTO · Zentrova manages your wallpaper")
                                              : onboardingText("Your current wallpaper stays in place")));
    });
    stack->addWidget(wallpaper);
    auto* animation = tourLabel(QString(), body, 11);
    animation->setObjectName(QStringLiteral("animationStatus"));
    keepUpdated(animation, [this, animation] {
        animation->setText(symbolGlyph("sparkles") + QStringLiteral("  ")
            + (m_tour.usesAnimation.get() ? onboardingText("Animation on") : onboardingText("Animation off")));
    });
    stack->addWidget(animation);
    auto* summary = new QWidget(body);
    summary->setObjectName(QStringLiteral("selectionSummary"));
    auto* summaryStack = new QVBoxLayout(summary);
    summaryStack->setContentsMargins(0, 0, 0, 0);
    summaryStack->setSpacing(8);
    // The whole summary is remade whenever something it reads changes: the selection, the order of
    // the modules or the side of one. It holds labels only, so there is no focus or tick to lose.
    keepUpdated(summary, [this, summary, summaryStack] {
        clearLayout(summaryStack);
        auto* count
            = tourLabel(onboardingText("%d selected", long(m_tour.selectedModules.get().size())), summary, 13, 600);
        count->setObjectName(QStringLiteral("summaryCount"));
        summaryStack->addWidget(count);
        for (const DesktopModule module : m_tour.orderedSelectedModules()) {
            auto* row = new QWidget(summary);
            row->setObjectName(QStringLiteral("summaryRow.") + moduleName(module));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(tourLabel(displayName(module), row, 11));
            line->addStretch(1);
            auto* side = tourLabel(m_tour.sideLabel(module), row, 11, 400, 0.6);
            side->setObjectName(QStringLiteral("side"));
            line->addWidget(side);
            summaryStack->addWidget(row);
        }
    });
    stack->addWidget(summary);
    stack->addWidget(
        tourLabel(onboardingText("Change these anytime in Settings → Desktop → Layout."), body, 10, 400, 0.6));
    stack->addStretch(1);
    return body;
}

QWidget* DesktopSetupView::makeKeepAwake()
{
    QVBoxLayout* stack = nullptr;
    QWidget* body = column(nullptr, 16, &stack);
    stack->addWidget(featureRow("Keep work running", "moon.stars",
        "Click Zentrova in the tray, choose a duration, then Start Keep-Awake Session. Run with lid closed is a "
        "separate option; the display can still sleep. Use End Current Session there to stop. This tour does not "
        "start a session.",
        body));
    stack->addWidget(featureRow("Temperature monitoring stays on", "thermometer.medium",
        "While Zentrova is running, it checks battery temperature and Linux thermal state, even if you hide the "
        "temperature module. The battery cutoff is on by default at 45 °C. When enabled, reaching it ends Keep-Awake "
        "and restores normal sleep behavior. A Serious or Critical Linux thermal state ends the session regardless of "
        "that toggle.",
        body));
    auto* cutoff = tourLabel(QString(), body, 12, 500);
    cutoff->setObjectName(QStringLiteral("cutoffSummary"));
    // Reads the model's present cutoff, which may differ from the default of 45 °C named in the
    // text above. A threshold of 42.7 reads as 42 °C, a cutoff switched off gets the sentence for
    // Off, and without a model the line is empty.
    keepUpdated(cutoff, [this, cutoff] { cutoff->setText(m_tour.batteryCutoffSummary()); });
    stack->addWidget(cutoff);
    stack->addWidget(tourLabel(onboardingText("Review your cutoff in Settings → Thermal."), body, 10, 400, 0.65));
    auto* warning = new QWidget(body);
    warning->setObjectName(QStringLiteral("bagWarning"));
    setRoundedFill(warning, 12, 0.09, "255,149,0");
    auto* warningStack = new QVBoxLayout(warning);
    warningStack->setContentsMargins(14, 14, 14, 14);
    warningStack->addWidget(featureRow("Before putting a laptop in a bag", "fan",
        "Never put an awake laptop in a closed bag. Keep all laptop vents clear and provide adequate ventilation. "
        "Checks are periodic, so monitoring cannot guarantee safe temperatures. If it gets hot, end the session, open "
        "the lid, and let it cool.",
        warning));
    stack->addWidget(warning);
    stack->addStretch(1);
    return body;
}

// Lists the chosen modules by way of `m_revealed`: the rows shown are the first so many of the
// ordered selection, so startReveal() only has to raise a number. The block below compares that
// with what is on screen and either appends or lays out anew.
QWidget* DesktopSetupView::makeReview()
{
    QVBoxLayout* stack = nullptr;
    QWidget* body = column(this, 12, &stack);
    stack->addWidget(wrapping(
        tourLabel(onboardingText("Your selected modules, in desktop order. Left and Right show where each one lives."),
            body, 11, 400, 0.7)));
    auto* line = tourLabel(QString(), body, 10);
    line->setObjectName(QStringLiteral("reviewSummary"));
    keepUpdated(line, [this, line] {
        line->setText(
            (m_tour.usesAutoWallpaper.get() ? onboardingText("AUTO wallpaper") : onboardingText("Your wallpaper"))
            + QStringLiteral(" · ")
            + (m_tour.usesAnimation.get() ? onboardingText("Animation on") : onboardingText("Animation off")));
    });
    stack->addWidget(line);
    QVBoxLayout* rowsStack = nullptr;
    QWidget* rows = column(nullptr, 8, &rowsStack);
    rows->setObjectName(QStringLiteral("reviewRows"));
    QScrollArea* scroll = scrolling(rows, body);
    // The rows shown, in order. While the reveal adds rows at the end, each new row drops in; any other
    // change (the order, the selection, a side) lays the rows out anew, at once.
    auto shown = std::make_shared<std::vector<DesktopModule>>();
    // `shown` is the block's memory between runs, held in a shared pointer so that it outlives
    // this function and stays the same vector if the lambda is copied.
    keepUpdated(rows, [this, rows, rowsStack, scroll, shown] {
        const auto modules = m_tour.orderedSelectedModules();
        // Clamped at both ends: a negative number counts as 0, and a number above the selection
        // stops at its size. With 5 modules, 7 gives 5.
        const std::size_t count = std::min<std::size_t>(std::size_t(std::max(m_revealed.get(), 0)), modules.size());
        const auto makeRow = [this, rows](DesktopModule module) {
            auto* row = new QWidget(rows);
            row->setObjectName(QStringLiteral("reviewRow.") + moduleName(module));
            setRoundedFill(row, 10, 0.07);
            auto* rowLine = new QHBoxLayout(row);
            rowLine->setContentsMargins(12, 12, 12, 12);
            auto* check = tourLabel(symbolGlyph("checkmark.circle.fill"), row, 11);
            check->setStyleSheet(QStringLiteral("color: rgb(0,199,190); background: transparent;"));
            rowLine->addWidget(check);
            rowLine->addWidget(tourLabel(displayName(module), row, 11));
            rowLine->addStretch(1);
            auto* side = tourLabel(m_tour.sideLabel(module), row, 11, 400, 0.6);
            side->setObjectName(QStringLiteral("side"));
            rowLine->addWidget(side);
            return row;
        };
        // Appending is right only if the rows on screen are the beginning of the new list. `count`
        // is at most modules.size(), so the first test also ensures that std::equal() has enough
        // elements to compare against. The last test fails on the first run, when the stack is
        // empty and has no closing stretch to insert before. With 5 modules and `m_revealed` at 0,
        // that run lays out just the stretch; at 1, the next run puts one row before it.
        const bool grows = count > shown->size() && std::equal(shown->begin(), shown->end(), modules.begin())
            && !modules.empty() && rowsStack->count() > 0;
        QWidget* newest = nullptr;
        if (grows) {
            for (std::size_t i = shown->size(); i < count; ++i) {
                newest = makeRow(modules[i]);
                rowsStack->insertWidget(rowsStack->count() - 1, newest); // before the closing stretch
                newest->show();
                animateEntrance(newest, 220, QEasingCurve::OutQuad, true);
            }
        } else {
            // Covers the first run, a new order or selection, and a change of side, where the
            // number of rows may be the same but their text is not. With nothing selected, a
            // sentence takes the place of the rows.
            clearLayout(rowsStack);
            for (std::size_t i = 0; i < count; ++i) {
                newest = makeRow(modules[i]);
                rowsStack->addWidget(newest);
            }
            if (modules.empty()) {
                auto* clean = wrapping(
                    tourLabel(onboardingText("A clean desktop. Use + to add your first module whenever you’re ready."),
                        rows, 11));
                clean->setObjectName(QStringLiteral("cleanDesktop"));
                clean->setAlignment(Qt::AlignCenter);
                rowsStack->addWidget(clean);
            }
            rowsStack->addStretch(1);
        }
        shown->assign(modules.begin(), modules.begin() + std::ptrdiff_t(count));
        if (newest) {
            // The newest row comes into view once the layout has placed it.
            QPointer<QWidget> target(newest);
            // A delay of 0 runs this when control returns to the event loop. The row may have been
            // cleared and deleted by then, which the QPointer shows, and with `scroll` as the
            // context nothing runs once the scroll area is gone.
            QTimer::singleShot(0, scroll, [scroll, target] {
                if (target) {
                    scroll->ensureWidgetVisible(target, 0, 0);
                }
            });
        }
    });
    stack->addWidget(scroll, 1);
    return body;
}

// Raises `m_revealed` step by step until each selected module has its row, then sets `m_ready`,
// which changes the title and enables the footer's buttons. The two shortcuts set `m_ready` as
// well; otherwise those buttons would stay disabled.
void DesktopSetupView::startReveal(QWidget* owner)
{
    // Counted once: a change of selection during the reveal does not move its end.
    const int count = int(m_tour.orderedSelectedModules().size());
    if (tourReducesMotion()) {
        m_revealed.set(count);
        m_ready.set(true);
        return;
    }
    // Also keeps the division below from dividing by zero.
    if (count == 0) {
        m_ready.set(true);
        return;
    }
    // At most 1.8 s in all and at most 180 ms a step; the timer ends with the stage's body.
    auto* timer = new QTimer(owner);
    timer->setTimerType(Qt::PreciseTimer);
    // Four modules take 180 ms each, 0.72 s in all; twenty take 1800 / 20 = 90 ms each, 1.8 s in
    // all.
    timer->setInterval(std::min(1800 / count, 180));
    connect(timer, &QTimer::timeout, owner, [this, timer, count] {
        m_revealed.set(m_revealed.peek() + 1);
        if (m_revealed.peek() >= count) {
            timer->stop();
            m_ready.set(true);
        }
    });
    timer->start();
}

// Each stage gets a footer of its own, so button names can repeat from one stage to the next. The
// row is filled from left to right, and what follows the stretch sits at the right edge.
QWidget* DesktopSetupView::makeFooter(DesktopSetupStage stage)
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("setupFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    const auto stageButton
        = [this, footer, row](const char* title, const char* name, bool prominent, std::function<void()> action) {
              auto* button = footerButton(title, name, prominent, footer);
              connect(button, &QPushButton::clicked, footer, std::move(action));
              row->addWidget(button);
              return button;
          };
    // Returns the handler that moves the setup to `next`. It only sets the observable; the block
    // in the constructor sees the change and calls showStage().
    const auto goTo = [this](DesktopSetupStage next) { return [this, next] { m_tour.setupStage.set(next); }; };
    switch (stage) {
    case DesktopSetupStage::intro:
        row->addStretch(1);
        stageButton("Choose my modules", "forward", true, goTo(DesktopSetupStage::modules));
        break;
    case DesktopSetupStage::modules: {
        stageButton("Back", "back", false, goTo(DesktopSetupStage::intro));
        auto* count = tourLabel(QString(), footer, 11);
        count->setObjectName(QStringLiteral("selectionCount"));
        keepUpdated(count, [this, count] {
            count->setText(onboardingText("%d selected", long(m_tour.selectedModules.get().size())));
        });
        row->addWidget(count);
        row->addStretch(1);
        stageButton("Next · Backdrop", "forward", true, goTo(DesktopSetupStage::backdrop));
        break;
    }
    case DesktopSetupStage::backdrop:
        stageButton("Back", "back", false, goTo(DesktopSetupStage::modules));
        row->addStretch(1);
        stageButton("Next · Keep-Awake", "forward", true, goTo(DesktopSetupStage::keepAwake));
        break;
    case DesktopSetupStage::keepAwake:
        stageButton("Back", "back", false, goTo(DesktopSetupStage::backdrop));
        row->addStretch(1);
        // No goTo() here: applyPersonalization() sets the last stage itself after writing the
        // choices to the model. Without a model, or once they are applied, it returns early and
        // sets no stage.
        stageButton("Personalize Zentrova", "forward", true, [this] { m_tour.applyPersonalization(); });
        break;
    // This footer has no Back button, because the choices are already in the model.
    case DesktopSetupStage::personalizing: {
        row->addStretch(1);
        auto* controls = stageButton("Show me the controls", "showControls", false, [this] {
            // Clearing the setup stage ends the setup; the tour then goes on at its second step,
            // past the welcome.
            m_tour.setupStage.set(std::nullopt);
            m_tour.goToStep(DesktopTourStep::layout);
        });
        auto* desktop = stageButton("Go to my desktop", "goToDesktop", true, [this] { m_tour.finishTour(); });
        keepUpdated(footer, [this, controls, desktop] {
            const bool ready = m_ready.get();
            controls->setEnabled(ready);
            desktop->setEnabled(ready);
        });
        break;
    }
    }
    return footer;
}

} // namespace quillfen
