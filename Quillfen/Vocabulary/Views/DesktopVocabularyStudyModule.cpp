/*
 * Shows the vocabulary card: a header with difficulty chip and next button, then a loading, error
 * or card view, with a popover for the difficulty. The widgets are built once in the constructor;
 * after that, changes in the study model or app model lead to refresh, which picks the view and
 * fills it from the current values. Loading is separate: a key made of day, difficulty and
 * providers is compared while the card is visible, and a new key starts a load. Terms are fitted
 * to their row's width, and the resulting height is measured on a later event loop turn and
 * reported through a callback.
 */
#include "Quillfen/Vocabulary/Views/DesktopVocabularyStudyModule.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/AIChat/ProviderVocabularyRequests.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Vocabulary/Views/VocabularySettingsSection.h"
#include "Quillfen/Vocabulary/VocabularyStudyModel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

QString localized(const char* english)
{
    // Looks the text up in the "Vocabulary" context; Qt returns the English source when there is
    // no translation.
    return QCoreApplication::translate("Vocabulary", english);
}

QString rgba(const QColor& color)
{
    // The alpha is written as a fraction with three decimals, so black at 0.08 gives "rgba(0, 0,
    // 0, 0.080)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

QString languageName(VocabularySpeechTarget target)
{
    return target == VocabularySpeechTarget::englishTerm || target == VocabularySpeechTarget::englishSentence
        ? localized("English")
        : localized("Japanese");
}

QString speechHelp(VocabularySpeechTarget target)
{
    // The whole sentence is translated with a placeholder for the language, so a translation can
    // put the language name where its grammar needs it.
    const bool term = target == VocabularySpeechTarget::englishTerm || target == VocabularySpeechTarget::japaneseTerm;
    return (
        term ? localized("Generate and play the %1 term") : localized("Generate and play the full %1 example sentence"))
        .arg(languageName(target));
}

// Symbols of this card that the shared glyph table does not know.
QString glyph(const char* name)
{
    const QString symbol = QString::fromLatin1(name);
    if (symbol == QLatin1String("chevron.down")) {
        return QStringLiteral("\u25BE");
    }
    if (symbol == QLatin1String("chevron.right")) {
        return QStringLiteral("\u203A");
    }
    if (symbol == QLatin1String("exclamationmark.triangle")) {
        return QStringLiteral("\u26A0");
    }
    // Names not handled above go on to the shared table.
    return systemSymbolGlyph(symbol);
}

// "speaker.wave.2": a speaker with two sound waves, drawn in `tint` (the desktop fonts have no glyph
// for it).
QIcon speakerIcon(const QColor& tint)
{
    // Drawn at 32 pixels and shown at 16 by the speech buttons, so the shape has detail to spare.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    const QPointF body[] = {{5, 12}, {10, 12}, {16, 6}, {16, 26}, {10, 20}, {5, 20}};
    painter.drawPolygon(body, 6);
    QPen wave(tint, 2.2);
    wave.setCapStyle(Qt::RoundCap);
    painter.setPen(wave);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: starting
    // at -50 and spanning 100 degrees gives a curve open to the left. Both rectangles have their
    // middle at y = 16, the middle of the speaker's body, which keeps the waves level with it.
    painter.drawArc(QRectF(12, 10, 10, 12), -50 * 16, 100 * 16);
    painter.drawArc(QRectF(12, 5, 16, 22), -50 * 16, 100 * 16);
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

// A text of at most `lines` lines at the label's font.
void limitLines(QLabel* label, int lines)
{
    // Measures the font the label has now, so the font must be set before this call. A line
    // spacing of 14.4 and three lines give 43.2, rounded up to 44 so that the last line is not
    // shaved.
    label->setMaximumHeight(static_cast<int>(std::ceil(QFontMetricsF(label->font()).lineSpacing() * lines)));
}

} // namespace

// Names the conditions a daily card was loaded for, as day, difficulty and provider list joined by
// colons. A change in one of the three gives a different string, which reloadIfKeyChanged takes as
// the sign to load again. With no providers the key simply ends in a colon.
std::string vocabularyCardLoadKey(
    Date now, const QTimeZone& zone, VocabularyDifficulty difficulty, const std::set<AIProvider>& providers)
{
    std::vector<std::string> names;
    for (const AIProvider provider : providers) {
        names.emplace_back(rawValue(provider));
    }
    // Sorted by name, so the key does not depend on how the set orders its enum values.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& name : names) {
        joined += (joined.empty() ? "" : ",") + name;
    }
    return vocabularyDayID(now, zone) + ":" + std::string(rawValue(difficulty)) + ":" + joined;
}

VocabularyActivityIndicator::VocabularyActivityIndicator(QColor color, int side, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
{
    setFixedSize(side, side);
    // Clicks pass through to whatever lies beneath the spinner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VocabularyActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for half the pen's width, which would otherwise be clipped at the
    // edges. The pen is a ninth of the side but at least 1.5: a side of 16 gives about 1.8, a side
    // of 10 gives 1.5.
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPen pen(m_color, std::max(1.5, width() / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // A three-quarter circle whose start moves 30 degrees clockwise with each step; negative
    // angles run clockwise in Qt.
    painter.drawArc(area, -m_step * 30 * 16, 270 * 16);
}

void VocabularyActivityIndicator::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer) {
        // Twelve steps of 30 degrees make a full turn, so the wrap to 0 is seamless. At 90 ms a
        // step, a turn takes about 1.1 seconds.
        m_step = (m_step + 1) % 12;
        update();
    }
}

void VocabularyActivityIndicator::showEvent(QShowEvent*)
{
    // An id of 0 means no timer is running. The test keeps a second show from starting another
    // timer whose id would replace the first.
    if (m_timer == 0) {
        m_timer = startTimer(90);
    }
}

void VocabularyActivityIndicator::hideEvent(QHideEvent*)
{
    // A hidden spinner costs no wake-ups. The step is kept, so it carries on from the same angle
    // when shown again.
    if (m_timer != 0) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

DesktopVocabularyStudyModule::DesktopVocabularyStudyModule(AppModel& model, const DesktopDashboardPalette& palette,
    double fontScale, std::function<void(double)> onHeightChange, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_study(model.vocabularyStudy())
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_onHeightChange(std::move(onHeightChange))
{
    setAccessibleName(localized("Vocabulary Study desktop module"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);

    // A. The header: title, difficulty chip, next button.
    auto* header = new QHBoxLayout;
    header->setSpacing(7);
    header->addWidget(new DesktopModuleTitle(
        localized("VOCAB STUDY"), QStringLiteral("character.book.closed"), palette, fontScale, this));
    m_chip = new QToolButton(this);
    m_chip->setObjectName(QStringLiteral("difficultyChip"));
    m_chip->setToolTip(localized("Change vocabulary difficulty"));
    m_chip->setAccessibleName(localized("Change vocabulary difficulty"));
    m_chip->setFont(appFont(6, QFont::DemiBold));
    m_chip->setCursor(Qt::PointingHandCursor);
    m_chip->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 7px; "
                                         "padding: 3px 6px; }")
                              .arg(rgba(ink(secondaryTextOpacity)), rgba(ink(0.08))));
    connect(m_chip, &QToolButton::clicked, this, [this] { toggleDifficultyPicker(); });
    header->addWidget(m_chip);
    header->addStretch(1);
    m_next = new QToolButton(this);
    m_next->setObjectName(QStringLiteral("nextWord"));
    m_next->setText(localized("NEXT") + QStringLiteral(" ") + glyph("chevron.right"));
    m_next->setToolTip(localized("Next word"));
    m_next->setAccessibleName(localized("Next word"));
    m_next->setFont(appFont(8, QFont::Bold));
    m_next->setAutoRaise(true);
    m_next->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; } "
                                         "QToolButton:disabled { color: %2; }")
                              .arg(rgba(ink(secondaryTextOpacity)), rgba(ink(0.25))));
    // The difficulty is read at the click, not when the button is built, so the next word follows
    // the latest choice.
    connect(m_next, &QToolButton::clicked, this, [this] { m_study.showNextWord(m_model.vocabularyDifficulty.peek()); });
    header->addWidget(m_next);
    layout->addLayout(header);

    // B. Loading view.
    m_loadingView = new QWidget(this);
    {
        auto* column = new QVBoxLayout(m_loadingView);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(8);
        // The spinner needs no start or stop from here: it turns while its view is shown.
        column->addWidget(new VocabularyActivityIndicator(ink(0.5), 16, m_loadingView), 0, Qt::AlignHCenter);
        auto* text = new QLabel(localized("Choosing a useful word…"), m_loadingView);
        text->setTextFormat(Qt::PlainText);
        text->setFont(appFont(9, QFont::Normal));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(ink(secondaryTextOpacity))));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    }
    layout->addWidget(m_loadingView);

    // Error view.
    m_errorView = new QWidget(this);
    {
        auto* column = new QVBoxLayout(m_errorView);
        column->setContentsMargins(0, 4, 0, 4);
        column->setSpacing(8);
        auto* symbol = new QLabel(glyph("exclamationmark.triangle"), m_errorView);
        symbol->setTextFormat(Qt::PlainText);
        symbol->setFont(appFont(15, QFont::Normal));
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(ink(0.56))));
        column->addWidget(symbol);
        m_errorText = new QLabel(m_errorView);
        m_errorText->setTextFormat(Qt::PlainText);
        m_errorText->setFont(appFont(9, QFont::Normal));
        m_errorText->setWordWrap(true);
        m_errorText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_errorText->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(ink(secondaryTextOpacity))));
        // Comes after the font is set, because the limit is computed from it.
        limitLines(m_errorText, 3);
        column->addWidget(m_errorText);
        m_tryAgain = new QPushButton(localized("Try Again"), m_errorView);
        m_tryAgain->setFlat(true);
        m_tryAgain->setFont(appFont(9, QFont::DemiBold));
        m_tryAgain->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }")
                                      .arg(rgba(ink(secondaryTextOpacity))));
        // Asks for a word exactly as the next button does. The load key plays no part here, so a
        // retry works although the day, difficulty and providers are unchanged.
        connect(m_tryAgain, &QPushButton::clicked, this,
            [this] { m_study.showNextWord(m_model.vocabularyDifficulty.peek()); });
        column->addWidget(m_tryAgain, 0, Qt::AlignHCenter);
    }
    layout->addWidget(m_errorView);

    // Card view.
    m_cardView = new QWidget(this);
    {
        auto* column = new QVBoxLayout(m_cardView);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        // Builds a caption with its term row beneath. The label pointer is passed by reference
        // down to makeTermRow, which stores the new label in the member named at the call.
        const auto block = [this, column](const char* language, QLabel*& term, VocabularySpeechTarget target,
                               double size, QFont::Weight weight) {
            auto* box = new QVBoxLayout;
            box->setSpacing(1);
            auto* caption = new QLabel(localized(language).toUpper(), m_cardView);
            caption->setTextFormat(Qt::PlainText);
            QFont captionFont = appFont(7, QFont::DemiBold);
            captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            caption->setFont(captionFont);
            caption->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(ink(secondaryTextOpacity))));
            box->addWidget(caption);
            box->addWidget(makeTermRow(term, target, size, weight));
            column->addLayout(box);
        };
        block("English", m_englishTerm, VocabularySpeechTarget::englishTerm, 21, QFont::DemiBold);
        block("Japanese", m_japaneseTerm, VocabularySpeechTarget::japaneseTerm, 14, QFont::Medium);
        auto* rule = new QFrame(m_cardView);
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(rgba(ink(0.13))));
        column->addWidget(rule);
        auto* sentences = new QVBoxLayout;
        sentences->setSpacing(5);
        // The sentences keep 12 points at each font scale, unlike the terms and captions, which go
        // through appFont.
        QFont english = font();
        english.setPointSizeF(12);
        english.setWeight(QFont::Medium);
        QFont japanese = english;
        japanese.setWeight(QFont::Normal);
        sentences->addWidget(
            makeSentenceRow(m_englishSentence, VocabularySpeechTarget::englishSentence, english, ink(1.0)));
        sentences->addWidget(makeSentenceRow(
            m_japaneseSentence, VocabularySpeechTarget::japaneseSentence, japanese, ink(secondaryTextOpacity)));
        column->addLayout(sentences);
        auto* footer = new QHBoxLayout;
        footer->setContentsMargins(0, 2, 0, 0);
        footer->setSpacing(5);
        m_footerIndicator = new VocabularyActivityIndicator(ink(0.4), 10, m_cardView);
        footer->addWidget(m_footerIndicator);
        m_footerSymbol = new QLabel(glyph("exclamationmark.triangle"), m_cardView);
        m_footerSymbol->setTextFormat(Qt::PlainText);
        m_footerText = new QLabel(m_cardView);
        m_footerText->setTextFormat(Qt::PlainText);
        m_footerText->setObjectName(QStringLiteral("vocabularyFooterText"));
        for (QLabel* label : {m_footerSymbol, m_footerText}) {
            label->setFont(appFont(8, QFont::Normal));
            label->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(ink(secondaryTextOpacity))));
        }
        // An explicit minimum replaces the one Qt derives from the text, so a long credit line
        // cannot force the card to be wider than its column.
        m_footerText->setMinimumWidth(1);
        footer->addWidget(m_footerSymbol, 0, Qt::AlignTop);
        footer->addWidget(m_footerText, 1);
        column->addLayout(footer);
    }
    layout->addWidget(m_cardView);

    // The difficulty popover, below the chip.
    m_popover = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    m_popover->setObjectName(QStringLiteral("difficultyPopover"));
    m_popover->setFixedWidth(150);
    {
        auto* rows = new QVBoxLayout(m_popover);
        rows->setContentsMargins(6, 6, 6, 6);
        rows->setSpacing(2);
        for (const auto difficulty : allVocabularyDifficulties) {
            auto* row = new QPushButton(m_popover);
            row->setFlat(true);
            row->setFont(appFont(11, QFont::Medium));
            row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 5px 8px; border: none; }"));
            row->setText(QString::fromStdString(vocabularyDifficultyTitle(difficulty)));
            // The title at the row's start, the current level's check mark at its end.
            auto* ends = new QHBoxLayout(row);
            ends->setContentsMargins(8, 0, 8, 0);
            ends->addStretch(1);
            auto* check = new QLabel(systemSymbolGlyph(QStringLiteral("checkmark")), row);
            check->setObjectName(QStringLiteral("difficultyCheckmark"));
            check->setTextFormat(Qt::PlainText);
            // Without this the label would swallow clicks that land on the check mark, and the row
            // would not react there.
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            check->setFont(row->font());
            ends->addWidget(check, 0, Qt::AlignVCenter);
            connect(row, &QPushButton::clicked, this, [this, difficulty] { chooseDifficulty(difficulty); });
            rows->addWidget(row);
            m_popoverRows.push_back(row);
            // The check marks are stored in the order of allVocabularyDifficulties; refresh pairs
            // the two by index.
            m_popoverChecks.push_back(check);
        }
    }
    // Lets eventFilter hear when the popup closes by itself.
    m_popover->installEventFilter(this);

    // Last in the constructor, since refresh writes to nearly every widget made above and would
    // meet null pointers earlier.
    followModels();
    refresh();
}

// Qt deletes the children in the base class's destructor, by which time this class's members are
// gone.
DesktopVocabularyStudyModule::~DesktopVocabularyStudyModule()
{
    // The popover is a child and goes with the card; it must not report to a card being destroyed.
    m_popover->removeEventFilter(this);
}

QFont DesktopVocabularyStudyModule::appFont(double size, QFont::Weight weight) const
{
    // Starts from the widget's own font, so the family is inherited and size and weight change.
    // Size 8 at a scale of 1.25 gives 10 points.
    QFont result = font();
    result.setPointSizeF(size * m_fontScale);
    result.setWeight(weight);
    return result;
}

QColor DesktopVocabularyStudyModule::ink(double opacity) const
{
    return withOpacity(m_palette.ink, opacity);
}

// Makes the small square that holds a speech button and its spinner on top of each other, and
// enters both in the maps under their target. The slot's size is fixed, so swapping one for the
// other in refresh does not shift the text beside it.
QWidget* DesktopVocabularyStudyModule::makeSpeechSlot(VocabularySpeechTarget target)
{
    auto* slot = new QWidget(m_cardView);
    slot->setFixedSize(20, 20);
    QColor tint = m_palette.appKitInk;
    tint.setAlphaF(0.52F);
    auto* button = new DesktopIconButton(
        QStringLiteral("speaker.wave.2"), speechHelp(target), tint, [this, target] { m_study.speak(target); }, slot);
    // The button shows the drawn icon alone, so its text is cleared.
    button->setText(QString());
    button->setIcon(speakerIcon(tint));
    button->setIconSize(QSize(16, 16));
    button->setGeometry(0, 0, 20, 20);
    auto* indicator = new VocabularyActivityIndicator(ink(0.5), 12, slot);
    // Centres the 12-pixel spinner in the 20-pixel slot: (20 - 12) / 2 = 4.
    indicator->move(4, 4);
    indicator->hide();
    m_speechButtons[target] = button;
    m_speechIndicators[target] = indicator;
    return slot;
}

QWidget* DesktopVocabularyStudyModule::makeTermRow(
    QLabel*& term, VocabularySpeechTarget target, double size, QFont::Weight weight)
{
    auto* row = new QWidget(m_cardView);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    term = new QLabel(row);
    term->setTextFormat(Qt::PlainText);
    term->setFont(appFont(size, weight));
    // Keeps the full, scaled size apart from the label's font, which fitTerms may have shrunk.
    // Fitting from the current font instead would leave a term small after a longer one had been
    // shown.
    term->setProperty("termPointSize", size * m_fontScale);
    term->setMinimumWidth(1);
    term->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(ink(0.82))));
    // The term's width is its row's to give: fitted again whenever its row gives it another.
    term->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    term->installEventFilter(this);
    layout->addWidget(term, 1);
    layout->addWidget(makeSpeechSlot(target), 0, Qt::AlignVCenter);
    return row;
}

// Builds a wrapped sentence with its speech slot at the top right. The label is stored through the
// reference, as for the terms, but a sentence keeps its font size and is held to four lines.
QWidget* DesktopVocabularyStudyModule::makeSentenceRow(
    QLabel*& sentence, VocabularySpeechTarget target, QFont font, QColor color)
{
    auto* row = new QWidget(m_cardView);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    sentence = new QLabel(row);
    sentence->setTextFormat(Qt::PlainText);
    sentence->setFont(font);
    sentence->setWordWrap(true);
    sentence->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sentence->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(color)));
    limitLines(sentence, 4);
    layout->addWidget(sentence, 1);
    layout->addSpacing(5);
    layout->addWidget(makeSpeechSlot(target), 0, Qt::AlignTop);
    return row;
}

// Connects the models to the card. Study changes just redraw it; a new difficulty or provider set
// redraws it at once and checks the load key later. The observers are registered with the card as
// their context.
void DesktopVocabularyStudyModule::followModels()
{
    const auto onStudy = [this] { refresh(); };
    m_study.card.observe(this, onStudy);
    m_study.isLoading.observe(this, onStudy);
    m_study.errorMessage.observe(this, onStudy);
    m_study.audioTargetBeingGenerated.observe(this, onStudy);
    m_study.audioErrorMessage.observe(this, onStudy);
    // The load runs as a task of its own after the change, once the model's handlers have run (a new
    // difficulty first resets the study model, then the card loads at that difficulty).
    const auto onKey = [this] { QTimer::singleShot(0, this, [this] { reloadIfKeyChanged(); }); };
    m_model.vocabularyDifficulty.observe(this, [this, onKey] {
        refresh();
        onKey();
    });
    // The clock leads to the key check alone: most ticks leave the key as it was, and the first
    // one of a new day changes it.
    m_model.now.observe(this, onKey);
    m_model.configuredAIProviders.observe(this, [this, onKey] {
        refresh();
        onKey();
    });
}

void DesktopVocabularyStudyModule::reloadIfKeyChanged()
{
    if (!isVisible()) {
        return; // the load runs while the card is on screen
    }
    // The values are read here and not passed along by the observers, so several queued checks see
    // the same final state and just the first of them loads.
    const std::string key = vocabularyCardLoadKey(m_model.now.peek(), QTimeZone::systemTimeZone(),
        m_model.vocabularyDifficulty.peek(), m_model.configuredAIProviders.peek());
    if (key == m_loadKey) {
        return;
    }
    // Stored before the load starts, so a check that runs meanwhile does not start it twice. A
    // failed load is therefore not repeated by the clock; it takes a new key or a fresh showing of
    // the card.
    m_loadKey = key;
    m_study.loadDailyCard(m_model.now.peek(), m_model.vocabularyDifficulty.peek());
}

void DesktopVocabularyStudyModule::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Changes that came while the card was hidden were skipped, so they are caught up here. The
    // height is asked for again for the same reason: measureHeight does nothing for a hidden card.
    reloadIfKeyChanged();
    reportHeight();
}

void DesktopVocabularyStudyModule::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Leaving the screen ends the card's load; showing it again starts a new one.
    m_loadKey.reset();
}

void DesktopVocabularyStudyModule::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The new width decides both the size of the terms and where the sentences wrap, and so the
    // height as well.
    fitTerms();
    reportHeight();
}

bool DesktopVocabularyStudyModule::eventFilter(QObject* watched, QEvent* event)
{
    // A click outside closes the popover; the flag follows.
    if (watched == m_popover && event->type() == QEvent::Hide) {
        m_showsDifficultyPicker = false;
    }
    // The row may give a term its width after the card's own resize event, so the label's event
    // triggers another fit. This settles, because fitTerms touches the label only when font or
    // text differ.
    if ((watched == m_englishTerm || watched == m_japaneseTerm) && event->type() == QEvent::Resize) {
        fitTerms();
    }
    // The events are observed, not consumed: the popup and the labels still handle them.
    return QWidget::eventFilter(watched, event);
}

// Brings the widgets in line with the models' current values. It keeps nothing from the change
// that caused it, so it can run at any time after construction and more than once in a row.
void DesktopVocabularyStudyModule::refresh()
{
    const auto& card = m_study.card.peek();
    const bool loading = m_study.isLoading.peek();
    const auto& error = m_study.errorMessage.peek();
    const auto& audioError = m_study.audioErrorMessage.peek();
    // A card wins over loading and errors, so pressing next leaves the old word in place until the
    // new one arrives, and a failure then shows in the footer. The error view appears when there
    // is no card and no load running. With none of the three the loading view stands in, as before
    // the first load.
    m_body = (loading && !card) ? Body::loading : card ? Body::card : error ? Body::error : Body::loading;

    m_chip->setText(QString::fromStdString(vocabularyDifficultyTitle(m_model.vocabularyDifficulty.peek())).toUpper()
        + QStringLiteral(" ") + glyph("chevron.down"));
    m_next->setEnabled(!loading);
    m_loadingView->setVisible(m_body == Body::loading);
    m_errorView->setVisible(m_body == Body::error);
    m_cardView->setVisible(m_body == Body::card);
    if (m_body == Body::error) {
        // The dereference holds because this view is chosen only when an error is present.
        m_errorText->setText(displayText(*error));
    }
    if (card) {
        m_englishTerm->setText(displayText(card->englishWord, DisplayTextKind::title));
        m_japaneseTerm->setText(displayText(card->japaneseTranslation, DisplayTextKind::title));
        m_englishSentence->setText(displayText(card->englishSentence));
        m_japaneseSentence->setText(displayText(card->japaneseSentence));
        m_footerIndicator->setVisible(loading);
        // A sound problem takes precedence over a failed card load when both are present.
        const auto& message = audioError ? audioError : error;
        m_footerSymbol->setVisible(message.has_value());
        // A card the chat provider's model wrote (without the hosted service) says so. Without the
        // hosted service every card's clips, a partner card's kept from earlier too, come from OpenAI's
        // speech endpoint, and without an OpenAI key the speech buttons say that.
        const bool modelWritten
            = card->catalogSource && card->catalogSource->source == VocabularyCatalogClient::modelCatalogueSource;
        // A server on this computer is sent no key: the credit names it, not the provider.
        const bool localWriter = m_model.localAIProviders.peek().count(m_model.aiProvider.peek()) > 0;
        // Three credits: a partner catalog for cards not marked as written by the model, this
        // computer's server when the current provider is a local one, and otherwise the provider
        // by name.
        const QString source = !modelWritten ? localized("Cards and recordings from a partner catalog")
            : localWriter                    ? QStringLiteral("Cards written by the server on this computer")
                                             : QStringLiteral("Cards written by %1 with your API key")
                                .arg(QString::fromStdString(aiProviderDisplayName(m_model.aiProvider.peek())));
        const QString line = message ? displayText(*message) : source;
        // The tooltip carries the whole line, since the credit may be cut short below.
        m_footerText->setToolTip(displayTextForAutoFormat(line));
        // A message (why a card or its sound is missing, and what to do) is read whole, over the lines it
        // takes; the credit line keeps to one.
        m_footerText->setWordWrap(message.has_value());
        // The floor of 20 keeps the elision from working with a width near zero while the label
        // has not been laid out.
        m_footerText->setText(message ? line
                                      : QFontMetricsF(m_footerText->font())
                                            .elidedText(line, Qt::ElideRight, std::max(20, m_footerText->width())));
        // The uncut line is kept for footerText, because the label's own text may end in an
        // ellipsis.
        m_footerText->setProperty("fullText", line);
        // One source of speech is enough: the hosted service, an OpenAI key, or a local server
        // under that provider. Without one the buttons stay visible and their tooltip gives the
        // key message instead.
        const bool speaks = m_model.isHostedServiceAvailable()
            || m_model.configuredAIProviders.peek().count(AIProvider::openAI) > 0
            || m_model.localAIProviders.peek().count(AIProvider::openAI) > 0;
        for (const auto target : allVocabularySpeechTargets) {
            m_speechButtons[target]->setToolTip(
                speaks ? speechHelp(target) : QString::fromStdString(vocabularyPronunciationKeyMessage()));
            // With nothing being generated the optional is empty and equals no target, so the
            // buttons show and the spinners stay hidden. During generation one slot swaps its
            // button for the spinner.
            const bool generating = m_study.audioTargetBeingGenerated.peek() == target;
            m_speechButtons[target]->setVisible(!generating);
            m_speechIndicators[target]->setVisible(generating);
        }
        // The terms were just given new text, which has to be fitted even when their width stays
        // the same.
        fitTerms();
    }
    for (std::size_t i = 0; i < m_popoverChecks.size(); ++i) {
        m_popoverChecks[i]->setVisible(allVocabularyDifficulties[i] == m_model.vocabularyDifficulty.peek());
    }
    if (layout()) {
        // Applies the changed texts and visibility to the geometry now instead of waiting for Qt's
        // next layout pass.
        layout()->activate();
    }
    reportHeight();
}

void DesktopVocabularyStudyModule::fitTerms()
{
    // A term shrinks to 72% of its size before it is cut short, on one line.
    for (QLabel* term : {m_englishTerm, m_japaneseTerm}) {
        // Starts from the card's word and not from the label, whose text may already be cut.
        // Without a card the text is empty, has no width and clears the label.
        const QString text = QString::fromStdString(term == m_englishTerm
                ? (m_study.card.peek() ? m_study.card.peek()->englishWord : std::string())
                : (m_study.card.peek() ? m_study.card.peek()->japaneseTranslation : std::string()));
        const double base = term->property("termPointSize").toDouble();
        const double smallest = base * 0.72;
        // At least 1, so a label without room still gives the loop and the elision a positive
        // width.
        const double available = std::max(1, term->contentsRect().width());
        QFont fitted = term->font();
        fitted.setPointSizeF(base);
        double width = QFontMetricsF(fitted).horizontalAdvance(text);
        // Text does not narrow in proportion to its size (hinting, rounding): smaller steps follow the
        // first guess until the term fits or reaches 72%.
        for (double size = base; width > available && size > smallest;) {
            // The proportional guess does most of the work, and the 2% step guarantees progress.
            // With base 21, room for 100 and a width of 120, the guess is 17.5. If that still
            // measures 101, the next size is 17.15, the smaller of 17.15 and 17.33. The loop ends
            // at the latest at the floor, 15.12.
            size = std::max(smallest, std::min(size * 0.98, size * available / width));
            fitted.setPointSizeF(size);
            width = QFontMetricsF(fitted).horizontalAdvance(text);
        }
        // Setting an equal font or text would still cost a new layout, and this method is itself
        // called from resize events.
        if (term->font() != fitted) {
            term->setFont(fitted);
        }
        // Cut with an ellipsis only if the term is still too wide at the smallest size.
        const QString shown
            = width > available ? QFontMetricsF(fitted).elidedText(text, Qt::ElideRight, available) : text;
        if (term->text() != shown) {
            term->setText(shown);
        }
    }
}

// Queues one measurement however many calls arrive in the same turn: refresh, resize and show may
// all ask. Without a callback nothing is queued.
void DesktopVocabularyStudyModule::reportHeight()
{
    // Measured once the layout has settled, on the next turn of the event loop.
    if (!m_onHeightChange || m_heightCheckPending) {
        return;
    }
    m_heightCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before measuring, so a resize set off by the callback can queue a further check.
        m_heightCheckPending = false;
        measureHeight();
    });
}

void DesktopVocabularyStudyModule::measureHeight()
{
    if (!isVisible()) {
        return;
    }
    // The height the card needs at its width (the sentences wrap).
    const int laidOut
        = layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
    const int height = static_cast<int>(std::ceil(static_cast<double>(laidOut)));
    // Stops the circle in which a reported height resizes the card, which measures again: the
    // second measurement finds the same value and ends here.
    if (m_reportedHeight == height) {
        return;
    }
    // Recorded before the call, so that the value is already known if the callback leads back
    // here.
    m_reportedHeight = height;
    m_onHeightChange(height);
}

void DesktopVocabularyStudyModule::toggleDifficultyPicker()
{
    // The flag is also cleared by eventFilter when the popup hides, so after an outside click the
    // next toggle opens it again.
    m_showsDifficultyPicker = !m_showsDifficultyPicker;
    if (!m_popover) {
        return;
    }
    if (m_showsDifficultyPicker) {
        // The colours are chosen at each opening, so the popover follows the desktop's appearance
        // without watching it. The rows' own style sheets set no text colour and take the one
        // given here.
        const QColor background = m_model.usesDarkDesktopAppearance.peek() ? QColor(0x2b, 0x2d, 0x31) : Qt::white;
        const QColor text = m_model.usesDarkDesktopAppearance.peek() ? Qt::white : QColor(0x1d, 0x1d, 0x1f);
        m_popover->setStyleSheet(QStringLiteral("QWidget#difficultyPopover { background: %1; border-radius: 8px; } "
                                                "QPushButton, QLabel#difficultyCheckmark { color: %2; }")
                                     .arg(background.name(), text.name()));
        // Sized before it is placed and shown. The position is in screen coordinates, as the popup
        // is a separate window, 4 pixels below the chip's lower left corner.
        m_popover->adjustSize();
        m_popover->move(m_chip->mapToGlobal(QPoint(0, m_chip->height() + 4)));
        m_popover->show();
    } else {
        m_popover->hide();
    }
}

void DesktopVocabularyStudyModule::chooseDifficulty(VocabularyDifficulty difficulty)
{
    // Written even when it is the current one; the key then stays and nothing reloads.
    m_model.vocabularyDifficulty = difficulty;
    // A changed level reaches the chip, the check marks and the load key through the observers set
    // in followModels, so closing the popover is what remains to do here.
    m_showsDifficultyPicker = false;
    if (m_popover) {
        m_popover->hide();
    }
}

DesktopIconButton* DesktopVocabularyStudyModule::speechButton(VocabularySpeechTarget target) const
{
    // Uses at() because a const method cannot use the map's inserting operator; a target without a
    // slot is an error and not a null result.
    return m_speechButtons.at(target);
}

bool DesktopVocabularyStudyModule::showsSpeechIndicator(VocabularySpeechTarget target) const
{
    // Asks whether the spinner itself was hidden, not whether it is on screen, so the answer holds
    // even while the card is not shown.
    return !m_speechIndicators.at(target)->isHidden();
}

QString DesktopVocabularyStudyModule::footerText() const
{
    // Returns the line before any elision; it is empty until refresh has shown a card.
    return m_footerText->property("fullText").toString();
}

// Registers the factory that builds this card, then the vocabulary settings section.
void registerVocabularyCards()
{
    registerDesktopModuleContent(
        DesktopModule::vocabularyStudy, [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            // The card in a column measures the column's card height; the one presented expanded measures only
            // its own view's.
            AppModel* model = &context.model;
            // The height callback outlives this call, so it captures the model's address and not
            // the context. When expandedHeightChanged is empty, the card measures nothing.
            std::function<void(double)> heightChanged = context.expanded
                ? context.expandedHeightChanged
                : [model](double height) { model->vocabularyStudyDashboardHeight = height; };
            return new DesktopVocabularyStudyModule(
                context.model, context.palette, context.fontScale, std::move(heightChanged), parent);
        });
    registerVocabularySettingsSection();
}

} // namespace quillfen
