#pragma once

#include "Quillfen/SynthStudio/SynthEffectReadout.h"
#include "Quillfen/SynthStudio/SynthPedalSettings.h"
#include "Quillfen/SynthStudio/Views/SynthStudioViewKit.h"

#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quillfen {

class SynthesizerService;
class SynthEffectCard;
class SynthEffectVisualization;

// The label of an effect kind's amount parameter ("Time", "Rate", "Drive", "Grain size", "Cutoff",
// "Frequency", "Fold" or "Threshold"), untranslated.
const char* synthEffectAmountLabel(SynthPedalKind kind);
// The groups of the "Add effect" menu, in order, with their kinds in menu order.
const std::vector<std::pair<const char*, std::vector<SynthPedalKind>>>& synthEffectMenuGroups();
// The free-running modulation rate shown to the user: 0.05 × 240^rate Hz, two decimals.
QString synthModulationRateText(double rate);

// The Effects panel of the track workspace: the selected track's effect chain, top to bottom in
// processing order, one card per effect (bypass, order, removal, the effect's picture, the three
// parameters and the modulation controls). It keeps no copy of the chain: it redraws from each
// published status, and every edit is one service call with a full copy of the effect's settings. The
// pictures move with the live readouts the service publishes while the workspace shows this panel,
// and follow the settings alone under reduced motion.
class SynthEffectChainView final : public QWidget {
public:
    SynthEffectChainView(SynthesizerService& synthesizer, const SynthStudioStyle& style, QWidget* parent = nullptr);
    ~SynthEffectChainView() override;

    QToolButton* addMenuButton() const { return m_add; }
    // The cards in chain order, and the picture of one of them.
    std::vector<QWidget*> cards() const;
    SynthEffectVisualization* visualization(std::size_t card) const;
    void setReduceMotion(bool reduceMotion);

private:
    void refresh();
    void visualize();
    std::optional<SynthEffectReadout> readoutOf(
        const std::map<Uuid, SynthEffectReadout>& readouts, const Uuid& id) const;

    SynthesizerService& m_synth;
    SynthStudioStyle m_style;
    ViewRefresher m_refresher;
    ViewRefresher m_readoutRefresher;
    bool m_reduceMotion = false;
    QLabel* m_title;
    QToolButton* m_add;
    QLabel* m_dry;
    QVBoxLayout* m_cardsLayout;
    std::map<Uuid, SynthEffectCard*> m_cards;
    std::vector<Uuid> m_order;
};

} // namespace quillfen
