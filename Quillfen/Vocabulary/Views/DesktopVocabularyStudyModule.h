#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillfen/AIChat/AIProvider.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Vocabulary/VocabularyRecords.h"

#include <QTimeZone>
#include <QWidget>

class QLabel;
class QToolButton;
class QPushButton;
class QVBoxLayout;

namespace quillfen {

class AppModel;
class DesktopIconButton;
class VocabularyStudyModel;

// "<day>:<difficulty>:<providers>": the day of `now` in `zone`, the difficulty's raw value and the
// configured providers' raw values sorted and joined with ",". A new key reloads the card.
std::string vocabularyCardLoadKey(
    Date now, const QTimeZone& zone, VocabularyDifficulty difficulty, const std::set<AIProvider>& providers);

// A small spinning indicator, animated while it is visible.
class VocabularyActivityIndicator final : public QWidget {
    Q_OBJECT

public:
    VocabularyActivityIndicator(QColor color, int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    int m_timer = 0;
    int m_step = 0;
};

// The vocabulary card of the dashboard: the English word and its Japanese translation, an example
// sentence in each language, a speech button for each of the four texts, the difficulty chip and
// "Next word". It keeps no vocabulary state of its own: it shows the study model and the application
// model, calls the study model and writes `AppModel.vocabularyDifficulty`.
class DesktopVocabularyStudyModule final : public QWidget {
    Q_OBJECT

public:
    DesktopVocabularyStudyModule(AppModel& model, const DesktopDashboardPalette& palette, double fontScale,
        std::function<void(double)> onHeightChange = {}, QWidget* parent = nullptr);
    ~DesktopVocabularyStudyModule() override;

    // The parts tests look at.
    enum class Body { loading, card, error };
    Body body() const { return m_body; }
    QToolButton* difficultyChip() const { return m_chip; }
    QToolButton* nextButton() const { return m_next; }
    QPushButton* tryAgainButton() const { return m_tryAgain; }
    QWidget* difficultyPopover() const { return m_popover; }
    bool showsDifficultyPicker() const { return m_showsDifficultyPicker; }
    DesktopIconButton* speechButton(VocabularySpeechTarget target) const;
    bool showsSpeechIndicator(VocabularySpeechTarget target) const;
    QString footerText() const;
    QLabel* englishTermLabel() const { return m_englishTerm; }
    // Chooses a row of the difficulty popover.
    void chooseDifficulty(VocabularyDifficulty difficulty);
    void toggleDifficultyPicker();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFont appFont(double size, QFont::Weight weight) const;
    QColor ink(double opacity) const;
    QWidget* makeTermRow(QLabel*& term, VocabularySpeechTarget target, double size, QFont::Weight weight);
    QWidget* makeSentenceRow(QLabel*& sentence, VocabularySpeechTarget target, QFont font, QColor color);
    QWidget* makeSpeechSlot(VocabularySpeechTarget target);
    void followModels();
    void reloadIfKeyChanged();
    void refresh();
    void fitTerms();
    void reportHeight();
    void measureHeight();

    AppModel& m_model;
    VocabularyStudyModel& m_study;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    std::function<void(double)> m_onHeightChange;
    std::optional<std::string> m_loadKey;
    std::optional<int> m_reportedHeight;
    bool m_heightCheckPending = false;
    bool m_showsDifficultyPicker = false;
    Body m_body = Body::loading;

    QToolButton* m_chip = nullptr;
    QToolButton* m_next = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_errorView = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_tryAgain = nullptr;
    QWidget* m_cardView = nullptr;
    QLabel* m_englishTerm = nullptr;
    QLabel* m_japaneseTerm = nullptr;
    QLabel* m_englishSentence = nullptr;
    QLabel* m_japaneseSentence = nullptr;
    QWidget* m_footerIndicator = nullptr;
    QLabel* m_footerSymbol = nullptr;
    QLabel* m_footerText = nullptr;
    std::map<VocabularySpeechTarget, DesktopIconButton*> m_speechButtons;
    std::map<VocabularySpeechTarget, QWidget*> m_speechIndicators;
    QWidget* m_popover = nullptr;
    std::vector<QPushButton*> m_popoverRows;
    std::vector<QLabel*> m_popoverChecks;
};

// Registers the vocabulary card's content with the dashboard; a column card's height goes to
// `AppModel.vocabularyStudyDashboardHeight` (the expanded card's to the view presenting it), and the
// section of the Settings window. The program calls it
// once, before any dashboard is built.
void registerVocabularyCards();

} // namespace quillfen
