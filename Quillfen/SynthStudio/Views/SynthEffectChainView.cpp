/*
 * Shows the selected track's effects as cards and sends each change to the synthesizer service.
 * refresh() reads the published status, matches the chain to the existing cards by effect id and
 * hands each card its settings through present(). An edit goes the other way: the card changes a
 * copy of its whole settings, keeps that copy and passes it to the service. The pictures also have
 * a path of their own, visualize(), which feeds them the live readouts without touching the other
 * controls.
 */
#include "Quillfen/SynthStudio/Views/SynthEffectChainView.h"

#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/Synth/Views/SynthEffectVisualization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

const char* synthEffectAmountLabel(SynthPedalKind kind)
{
    // There is no default case, so the compiler can warn when a kind is added without a label
    // here. The return after the switch covers a value outside the listed cases.
    switch (kind) {
    case SynthPedalKind::analogDelay:
    case SynthPedalKind::tapeEcho:
        return "Time";
    case SynthPedalKind::classicPhaser:
    case SynthPedalKind::stagePhaser:
    case SynthPedalKind::tremolo:
        return "Rate";
    case SynthPedalKind::distortion:
        return "Drive";
    case SynthPedalKind::granulator:
        return "Grain size";
    case SynthPedalKind::lowpass:
    case SynthPedalKind::highpass:
    case SynthPedalKind::bandpass:
        return "Cutoff";
    case SynthPedalKind::combResonator:
    case SynthPedalKind::ringModulator:
        return "Frequency";
    case SynthPedalKind::wavefolder:
        return "Fold";
    case SynthPedalKind::sidechainCompressor:
        return "Threshold";
    }
    return "Amount";
}

const std::vector<std::pair<const char*, std::vector<SynthPedalKind>>>& synthEffectMenuGroups()
{
    using K = SynthPedalKind;
    // Built at the first call and kept for the rest of the program, so the returned reference
    // stays valid. The "Add effect" menu is filled from these lists alone: a kind left out of them
    // can't be picked there.
    static const std::vector<std::pair<const char*, std::vector<SynthPedalKind>>> groups{
        {"Filters", {K::lowpass, K::highpass, K::bandpass, K::combResonator}},
        {"Movement", {K::classicPhaser, K::stagePhaser, K::ringModulator, K::tremolo}},
        {"Tone and dynamics", {K::distortion, K::wavefolder, K::sidechainCompressor}},
        {"Time and texture", {K::analogDelay, K::tapeEcho, K::granulator}},
    };
    return groups;
}

QString synthModulationRateText(double rate)
{
    // The scale is exponential, so equal steps of the slider multiply the frequency by equal
    // factors. A rate of 0 gives 0.05 Hz, 0.5 gives 0.05 × √240, shown as 0.77 Hz, and 1 gives
    // 12.00 Hz.
    return studioText("%1 Hz").arg(QString::asprintf("%.2f", 0.05 * std::pow(240.0, rate)));
}

namespace {

QString kindName(SynthPedalKind kind)
{
    return studioText(std::string(displayName(kind)).c_str());
}

constexpr std::array<double, 6> lockedPeriods{0.25, 0.5, 1, 2, 4, 8};
// The order must match the values of SynthModulationShape: the picker's index is cast to the enum
// when the user chooses a shape, and the enum is cast back to an index in present().
constexpr std::array<const char*, 5> shapeLabels{"Sine", "Triangle", "Ramp", "Steps", "Envelope"};

} // namespace

// One effect of the chain: header, the effect's picture, parameters and the modulation block.
class SynthEffectCard final : public QWidget {
public:
    // Builds the controls once, the same set for all kinds of effect. Texts, values and visibility
    // that depend on the settings are left to present(), which the chain view calls right after
    // making a card.
    SynthEffectCard(SynthesizerService& synthesizer, const SynthStudioStyle& style, QWidget* parent)
        : QWidget(parent)
        , m_synth(synthesizer)
        , m_style(style)
    {
        setObjectName(QStringLiteral("effectCard"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(4);

        auto* header = new QHBoxLayout;
        m_bypass = new QCheckBox(this);
        m_bypass->setObjectName(QStringLiteral("bypassToggle"));
        header->addWidget(m_bypass);
        header->addStretch(1);
        m_up = button(QStyle::SP_ArrowUp, "Move effect up", QStringLiteral("moveUp"), header);
        m_down = button(QStyle::SP_ArrowDown, "Move effect down", QStringLiteral("moveDown"), header);
        m_remove = button(QStyle::SP_TitleBarCloseButton, "Remove effect", QStringLiteral("removeEffect"), header);
        column->addLayout(header);
        m_visualization = new SynthEffectVisualization(m_settings, std::nullopt, this);
        column->addWidget(m_visualization);

        auto* parameters = new QHBoxLayout;
        parameters->setSpacing(12);
        // Index 0 is the mix, 1 the amount and 2 the character. The edit handlers below and the
        // arrays in present() rely on the same order, since only the index ties a label, a slider
        // and a value together.
        for (int i = 0; i < 3; ++i) {
            auto* box = new QVBoxLayout;
            box->setSpacing(0);
            m_labels[i] = new QLabel(this);
            m_labels[i]->setTextFormat(Qt::PlainText);
            m_style.makeSecondary(m_labels[i]);
            m_sliders[i] = new StudioSlider(0, 1, this);
            static const std::array<const char*, 3> names{"mixSlider", "amountSlider", "characterSlider"};
            m_sliders[i]->setObjectName(QString::fromLatin1(names[static_cast<std::size_t>(i)]));
            box->addWidget(m_labels[i]);
            box->addWidget(m_sliders[i]);
            parameters->addLayout(box);
        }
        column->addLayout(parameters);

        // Modulation.
        auto* modulationRow = new QHBoxLayout;
        m_modulate = new QCheckBox(this);
        m_modulate->setObjectName(QStringLiteral("modulateToggle"));
        modulationRow->addWidget(m_modulate);
        m_shape = new QComboBox(this);
        m_shape->setObjectName(QStringLiteral("shapePicker"));
        m_shape->setAccessibleName(studioText("Shape"));
        m_shape->setFixedWidth(100);
        for (const char* label : shapeLabels)
            m_shape->addItem(studioText(label));
        modulationRow->addWidget(m_shape);
        m_depthLabel = new QLabel(studioText("Depth"), this);
        m_depthLabel->setTextFormat(Qt::PlainText);
        modulationRow->addWidget(m_depthLabel);
        m_depth = new StudioSlider(0, 1, this);
        m_depth->setObjectName(QStringLiteral("depthSlider"));
        m_depth->setAccessibleName(studioText("Modulation depth"));
        modulationRow->addWidget(m_depth);
        modulationRow->addStretch(1);
        column->addLayout(modulationRow);

        m_lfoRow = new QWidget(this);
        auto* lfo = studioRow(m_lfoRow);
        auto* lfoTimingLabel = new QLabel(studioText("LFO timing"), m_lfoRow);
        lfoTimingLabel->setTextFormat(Qt::PlainText);
        lfo->addWidget(lfoTimingLabel);
        m_timing = new QComboBox(m_lfoRow);
        m_timing->setObjectName(QStringLiteral("timingPicker"));
        m_timing->setMaximumWidth(200);
        // Each item carries its period in beats as data, with 0 standing for the free rate; the
        // handler below turns that 0 into an empty beats value. The period is looked up by this
        // data in present(), not by its place in the list.
        m_timing->addItem(studioText("Free rate"), 0.0);
        for (double period : lockedPeriods)
            m_timing->addItem(QString::asprintf("%g ", period) + studioText("beats"), period);
        lfo->addWidget(m_timing);
        m_rate = new StudioSlider(0, 1, m_lfoRow);
        m_rate->setObjectName(QStringLiteral("rateSlider"));
        m_rate->setAccessibleName(studioText("LFO rate"));
        lfo->addWidget(m_rate);
        m_rateText = studioLabel(m_lfoRow, "rateText");
        lfo->addWidget(m_rateText);
        column->addWidget(m_lfoRow);

        m_sidechainRow = new QWidget(this);
        auto* sidechain = studioRow(m_sidechainRow);
        auto* sidechainSourceLabel = new QLabel(studioText("Sidechain source"), m_sidechainRow);
        sidechainSourceLabel->setTextFormat(Qt::PlainText);
        sidechain->addWidget(sidechainSourceLabel);
        m_sidechain = new QComboBox(m_sidechainRow);
        m_sidechain->setObjectName(QStringLiteral("sidechainPicker"));
        // The data is -1 for the effect's own input and otherwise the track's index, which counts
        // from 0 while the label counts from 1: the item for track 2 carries 1.
        m_sidechain->addItem(studioText("This effect's input"), -1);
        for (int track = 0; track < 4; ++track)
            m_sidechain->addItem(
                studioText("Track %1 · before effects and volume").arg(QLocale().toString(track + 1)), track);
        sidechain->addWidget(m_sidechain);
        sidechain->addStretch(1);
        column->addWidget(m_sidechainRow);

        // The box is ticked while the effect is on, so its state is the opposite of bypassed. The
        // check boxes use clicked and the pickers activated, which Qt sends for the user's actions
        // but not for setChecked() or setCurrentIndex(), so present() can update them without
        // starting another edit.
        connect(m_bypass, &QCheckBox::clicked, this, [this](bool on) { edit([on](auto& s) { s.bypassed = !on; }); });
        // Moving and removing need only the effect's id and leave the card's settings alone. The
        // new order or the missing effect shows once refresh() reads the changed chain.
        connect(m_up, &QToolButton::clicked, this, [this] { m_synth.moveEffect(m_settings.id, -1); });
        connect(m_down, &QToolButton::clicked, this, [this] { m_synth.moveEffect(m_settings.id, 1); });
        connect(m_remove, &QToolButton::clicked, this, [this] { m_synth.removeEffect(m_settings.id); });
        m_sliders[0]->onEdit = [this](double v) { edit([v](auto& s) { s.mix = v; }); };
        m_sliders[1]->onEdit = [this](double v) { edit([v](auto& s) { s.amount = v; }); };
        m_sliders[2]->onEdit = [this](double v) { edit([v](auto& s) { s.character = v; }); };
        connect(m_modulate, &QCheckBox::clicked, this, [this](bool on) {
            edit([on](auto& s) {
                // Switching modulation off drops its settings altogether, so switching it on again
                // starts from these values and not from the shape and depth used before.
                if (on)
                    s.modulation = SynthEffectModulation{SynthModulationShape::sine, 0.4, 0.3, std::nullopt};
                else
                    s.modulation.reset();
            });
        });
        connect(m_shape, &QComboBox::activated, this, [this](int index) {
            editModulation([index](auto& m) { m.shape = static_cast<SynthModulationShape>(index); });
        });
        m_depth->onEdit = [this](double v) { editModulation([v](auto& m) { m.depth = v; }); };
        m_rate->onEdit = [this](double v) { editModulation([v](auto& m) { m.rate = v; }); };
        connect(m_timing, &QComboBox::activated, this, [this](int index) {
            const double period = m_timing->itemData(index).toDouble();
            editModulation([period](auto& m) {
                if (period == 0)
                    m.beats.reset();
                else
                    m.beats = period;
            });
        });
        connect(m_sidechain, &QComboBox::activated, this, [this](int index) {
            const int track = m_sidechain->itemData(index).toInt();
            edit([track](auto& s) {
                if (track < 0)
                    s.sidechainTrack.reset();
                else
                    s.sidechainTrack = track;
            });
        });
    }

    const SynthPedalSettings& settings() const { return m_settings; }
    SynthEffectVisualization* visualization() const { return m_visualization; }

    // The picture from the settings and, when there is one, the effect's live readout.
    void visualize(const std::optional<SynthEffectReadout>& readout)
    {
        m_visualization->setValues(m_settings, readout);
    }

    void present(const SynthPedalSettings& settings, bool first, bool last, bool takeLock)
    {
        // The next edit starts from this copy, so a change to the effect that came from elsewhere
        // isn't undone by it.
        m_settings = settings;
        const QString name = kindName(settings.kind);
        m_bypass->setText(name);
        m_bypass->setChecked(!settings.bypassed);
        // During a take the order and the remove button are locked, but bypass, parameters and
        // modulation can still be edited. The first card can't move up and the last can't move
        // down; a single effect is both, so neither arrow works.
        m_up->setEnabled(!first && !takeLock);
        m_down->setEnabled(!last && !takeLock);
        m_remove->setEnabled(!takeLock);
        const std::array<QString, 3> labels{studioText("Mix"), studioText(synthEffectAmountLabel(settings.kind)),
            studioText(std::string(characterLabel(settings.kind)).c_str())};
        const std::array<double, 3> values{settings.mix, settings.amount, settings.character};
        for (std::size_t i = 0; i < 3; ++i) {
            m_labels[i]->setText(labels[i]);
            m_sliders[i]->setAccessibleName(name + QLatin1Char(' ') + labels[i]);
            // A slider the user is dragging keeps its position; otherwise a status arriving in the
            // middle of the drag would pull the handle away from the pointer.
            if (!m_sliders[i]->isSliderDown())
                m_sliders[i]->setValueQuietly(values[i]);
        }
        const auto& modulation = settings.modulation;
        m_modulate->setText(studioText("Modulate %1").arg(studioText(synthEffectAmountLabel(settings.kind))));
        m_modulate->setChecked(modulation.has_value());
        m_shape->setVisible(modulation.has_value());
        m_depthLabel->setVisible(modulation.has_value());
        m_depth->setVisible(modulation.has_value());
        // The envelope shape has no LFO timing or rate, so it trades the LFO row for the sidechain
        // row. A sine on a tremolo shows the LFO row alone, an envelope on it the sidechain row
        // alone, and a sine on a sidechain compressor shows both. Without modulation the LFO row
        // is hidden, and only the compressor keeps its sidechain row.
        const bool envelope = modulation && modulation->shape == SynthModulationShape::envelope;
        m_lfoRow->setVisible(modulation && !envelope);
        if (modulation) {
            m_shape->setCurrentIndex(static_cast<int>(modulation->shape));
            if (!m_depth->isSliderDown())
                m_depth->setValueQuietly(modulation->depth);
            // An empty beats value looks up 0, the data of "Free rate"; 2 beats are found at index
            // 4. findData() returns -1 for a period that isn't listed, and max() turns that into
            // index 0, so the picker isn't left blank.
            const int timing = m_timing->findData(modulation->beats.value_or(0.0));
            m_timing->setCurrentIndex(std::max(timing, 0));
            // The rate counts only while the LFO runs free, so a period locked to beats hides both
            // the slider and its text.
            m_rate->setVisible(!modulation->beats);
            m_rateText->setVisible(!modulation->beats);
            if (!m_rate->isSliderDown())
                m_rate->setValueQuietly(modulation->rate);
            m_rateText->setText(synthModulationRateText(modulation->rate));
        }
        m_sidechainRow->setVisible(envelope || settings.kind == SynthPedalKind::sidechainCompressor);
        // The picker follows the settings even while its row is hidden, so it is right when the
        // row appears. No track looks up -1 and gives index 0; track index 2 gives index 3.
        m_sidechain->setCurrentIndex(std::max(m_sidechain->findData(settings.sidechainTrack.value_or(-1)), 0));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_style.ink(0.035));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    // Adds the new button at the end of the row, so the order of the calls in the constructor is
    // the order on screen.
    QToolButton* button(QStyle::StandardPixmap symbol, const char* accessible, const QString& name, QHBoxLayout* row)
    {
        auto* result = new QToolButton(this);
        result->setIcon(style()->standardIcon(symbol));
        result->setAccessibleName(studioText(accessible));
        result->setToolTip(studioText(accessible));
        result->setObjectName(name);
        row->addWidget(result);
        return result;
    }

    // One edit: a copy of the card's settings with one field changed, handed to the service.
    template <typename Change> void edit(Change change)
    {
        SynthPedalSettings copy = m_settings;
        change(copy);
        // Kept before the service is called, for two reasons. A second edit builds on the first
        // even if no status has come in between: changing the mix and then the amount sends both.
        // And if the call leads to a new present(), the service's settings are stored last and
        // win.
        m_settings = copy;
        m_synth.updateEffect(copy);
    }

    template <typename Change> void editModulation(Change change)
    {
        // An effect without modulation skips the change, but its unchanged settings still go to
        // the service.
        edit([&change](SynthPedalSettings& s) {
            if (s.modulation)
                change(*s.modulation);
        });
    }

    SynthesizerService& m_synth;
    SynthStudioStyle m_style;
    // The settings last presented, plus the card's own edits since then. They are the base of the
    // next edit, the source of the picture and the place the move and remove buttons take the
    // effect's id from.
    SynthPedalSettings m_settings;
    SynthEffectVisualization* m_visualization;
    QCheckBox* m_bypass;
    QToolButton* m_up;
    QToolButton* m_down;
    QToolButton* m_remove;
    std::array<QLabel*, 3> m_labels{};
    std::array<StudioSlider*, 3> m_sliders{};
    QCheckBox* m_modulate;
    QComboBox* m_shape;
    QLabel* m_depthLabel;
    StudioSlider* m_depth;
    QWidget* m_lfoRow;
    QComboBox* m_timing;
    StudioSlider* m_rate;
    QLabel* m_rateText;
    QWidget* m_sidechainRow;
    QComboBox* m_sidechain;
};

SynthEffectChainView::SynthEffectChainView(
    SynthesizerService& synthesizer, const SynthStudioStyle& style, QWidget* parent)
    : QWidget(parent)
    , m_synth(synthesizer)
    , m_style(style)
    , m_refresher(this, [this] { refresh(); })
    , m_readoutRefresher(this, [this] { visualize(); })
{
    m_style.apply(this);
    auto* column = studioColumn(this, 8);
    auto* header = new QHBoxLayout;
    m_title = studioLabel(this, "effectsTitle");
    m_title->setFont(m_style.caption(QFont::DemiBold));
    header->addWidget(m_title);
    header->addStretch(1);
    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("addEffectMenu"));
    m_add->setText(studioText("Add effect"));
    m_add->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_add);
    for (const auto& [group, kinds] : synthEffectMenuGroups()) {
        menu->addSection(studioText(group));
        for (const SynthPedalKind kind : kinds) {
            QAction* action = menu->addAction(kindName(kind));
            action->setData(static_cast<int>(kind));
            // The kind is captured by value, because the loop variable is gone by the time the
            // user picks an action.
            connect(action, &QAction::triggered, this, [this, kind] { m_synth.addEffect(kind); });
        }
    }
    m_add->setMenu(menu);
    header->addWidget(m_add);
    column->addLayout(header);
    m_dry
        = new QLabel(studioText("Dry signal. Add up to four effects; sound passes through from top to bottom."), this);
    m_dry->setTextFormat(Qt::PlainText);
    m_dry->setObjectName(QStringLiteral("drySignalText"));
    m_dry->setWordWrap(true);
    m_style.makeSecondary(m_dry);
    column->addWidget(m_dry);
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(8);
    column->addLayout(m_cardsLayout);
    // These calls must come last: refresh() uses the title, the add button, the dry text and the
    // card layout, which all have to exist by then. The cards are made first, then the readouts
    // are applied to them.
    m_refresher.refreshNow();
    m_readoutRefresher.refreshNow();
}

void SynthEffectChainView::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    // Redrawn at once, so a picture drops its live readout, or picks it up again, without waiting
    // for the next one to be published.
    m_readoutRefresher.refreshNow();
}

// The readouts come only while the workspace shows this panel with motion allowed; under reduced
// motion the pictures follow the settings alone.
std::optional<SynthEffectReadout> SynthEffectChainView::readoutOf(
    const std::map<Uuid, SynthEffectReadout>& readouts, const Uuid& id) const
{
    if (m_reduceMotion)
        return std::nullopt;
    // An effect that has no readout yet gives an empty result, and its picture is drawn from the
    // settings alone.
    const auto found = readouts.find(id);
    return found == readouts.end() ? std::nullopt : std::optional<SynthEffectReadout>(found->second);
}

void SynthEffectChainView::visualize()
{
    const auto& readouts = m_synth.effectReadouts.get();
    for (auto& [id, card] : m_cards)
        card->visualize(readoutOf(readouts, id));
}

// The cards need no deletion here: they are children of this widget, and Qt deletes them with it.
SynthEffectChainView::~SynthEffectChainView() = default;

SynthEffectVisualization* SynthEffectChainView::visualization(std::size_t card) const
{
    // An index past the end gives null. The lookup with at() finds its card because refresh()
    // fills the order and the map with the same ids.
    return card < m_order.size() ? m_cards.at(m_order[card])->visualization() : nullptr;
}

std::vector<QWidget*> SynthEffectChainView::cards() const
{
    std::vector<QWidget*> result;
    for (const auto& id : m_order)
        result.push_back(m_cards.at(id));
    return result;
}

void SynthEffectChainView::refresh()
{
    const auto& status = m_synth.studioStatus.get();
    const int selected = m_synth.selectedTrack.get();
    // A negative selection becomes a huge index in this cast, fails the size test below and gives
    // an empty chain, just like an index past the last track.
    const auto index = static_cast<std::size_t>(selected);
    const std::vector<SynthPedalSettings> chain
        = index < status.tracks.size() ? status.tracks[index].pedals : std::vector<SynthPedalSettings>{};
    // Looks at all tracks, not just the selected one: recording on one track locks adding, moving
    // and removing effects on the others too.
    const bool takeLock = std::any_of(
        status.tracks.begin(), status.tracks.end(), [](const auto& t) { return t.isRecording || t.isQueued; });

    m_title->setText(studioText("Track %1 effects").arg(QLocale().toString(selected + 1)));
    m_add->setEnabled(chain.size() < 4 && !takeLock);
    m_dry->setVisible(chain.empty());

    // Cards follow their effect's id: a move keeps each card, a removal drops its card.
    std::map<Uuid, SynthEffectCard*> kept;
    std::vector<Uuid> order;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const auto& settings = chain[i];
        SynthEffectCard* card = nullptr;
        if (auto found = m_cards.find(settings.id); found != m_cards.end()) {
            card = found->second;
            // A card that is still needed leaves the old map here, so what remains there after the
            // loop is exactly the cards whose effects are gone from the chain.
            m_cards.erase(found);
        } else {
            card = new SynthEffectCard(m_synth, m_style, this);
        }
        // present() has to run before visualize(), which draws from the settings that present()
        // stores in the card.
        card->present(settings, i == 0, i + 1 == chain.size(), takeLock);
        card->visualize(readoutOf(m_synth.effectReadouts.peek(), settings.id));
        // Qt keeps a child hidden when it is created under a parent that is already on screen, so
        // a new card must be shown explicitly.
        card->setVisible(true);
        kept[settings.id] = card;
        order.push_back(settings.id);
    }
    // Deleted before the layout is put in order: a leftover card would still take up a place there
    // and shift the indexes compared below.
    for (auto& [id, card] : m_cards)
        delete card;
    m_cards = std::move(kept);
    m_order = std::move(order);
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        SynthEffectCard* card = m_cards[m_order[i]];
        // Only a card out of place is moved. When A, B, C becomes B, A, C, B is taken from index 1
        // and put at 0, after which A and C already match. A new card isn't in the layout yet, so
        // indexOf() gives -1 and it is inserted.
        if (m_cardsLayout->indexOf(card) != static_cast<int>(i)) {
            m_cardsLayout->removeWidget(card);
            m_cardsLayout->insertWidget(static_cast<int>(i), card);
        }
    }
}

} // namespace quillfen
