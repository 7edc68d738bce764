#include "Quillfen/Synth/Views/SynthEffectVisualization.h"

#include "Quillfen/Synth/Views/SynthControls.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

QString shapeName(SynthModulationShape shape)
{
    switch (shape) {
    case SynthModulationShape::sine:
        return synthText("Sine");
    case SynthModulationShape::triangle:
        return synthText("Triangle");
    case SynthModulationShape::ramp:
        return synthText("Ramp");
    case SynthModulationShape::steps:
        return synthText("Steps");
    case SynthModulationShape::envelope:
        return synthText("Envelope");
    }
    return {};
}

double canvasY(double height, double value)
{
    const double c = std::isnan(value) || value < 0 ? 0 : std::min(value, 1.0);
    return 2 + (height - 4) * (1 - c);
}

} // namespace

class SynthEffectVisualization::Response final : public QWidget {
public:
    explicit Response(SynthEffectVisualization& owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setFixedHeight(52);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double h = height();
        const QColor primary = palette().color(QPalette::WindowText);
        QPainterPath backing;
        backing.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(backing, withOpacity(primary, 0.025));
        painter.setPen(QPen(withOpacity(primary, 0.08), 0.5));
        for (int k = 0; k <= 4; ++k) {
            painter.drawLine(QPointF(w * k / 4, 0), QPointF(w * k / 4, h));
        }
        const SynthEffectResponse response(m_owner.m_settings, m_owner.m_readout);
        QPainterPath curve;
        for (int k = 0; k <= 96; ++k) {
            const QPointF point(w * k / 96, canvasY(h, response.value(k / 96.0)));
            k == 0 ? curve.moveTo(point) : curve.lineTo(point);
        }
        const QColor accent = palette().color(QPalette::Highlight);
        painter.setPen(QPen(accent, 1.25));
        painter.drawPath(curve);
        if (m_owner.m_settings.kind == SynthPedalKind::granulator) {
            QPainterPath second;
            for (int k = 0; k <= 96; ++k) {
                const QPointF point(w * k / 96, canvasY(h, 0.5 + 0.5 * std::cos(2 * M_PI * k / 96)));
                k == 0 ? second.moveTo(point) : second.lineTo(point);
            }
            painter.setPen(QPen(withOpacity(accent, 0.35), 1));
            painter.drawPath(second);
        }
    }

private:
    SynthEffectVisualization& m_owner;
};

class SynthEffectVisualization::Modulation final : public QWidget {
public:
    explicit Modulation(SynthEffectVisualization& owner)
        : QWidget(&owner)
        , m_owner(owner)
    {
        setFixedHeight(24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const SynthEffectResponse response(m_owner.m_settings, m_owner.m_readout);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double h = height();
        QPainterPath shape;
        for (int k = 0; k <= 64; ++k) {
            const QPointF point(w * k / 64, 2 + (h - 4) * (1 - response.modulationValue(k / 64.0).value_or(0)));
            k == 0 ? shape.moveTo(point) : shape.lineTo(point);
        }
        painter.setPen(QPen(withOpacity(palette().color(QPalette::WindowText), 0.55), 1));
        painter.drawPath(shape);
        if (const auto playhead = response.playhead()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
            painter.drawLine(QPointF(w * *playhead, 0), QPointF(w * *playhead, h));
        }
    }

private:
    SynthEffectVisualization& m_owner;
};

SynthEffectVisualization::SynthEffectVisualization(
    const SynthPedalSettings& settings, const std::optional<SynthEffectReadout>& readout, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_readout(readout)
{
    setObjectName(QStringLiteral("synthEffectVisualization"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    m_response = new Response(*this);
    column->addWidget(m_response);
    m_caption = new QLabel(this);
    m_caption->setTextFormat(Qt::PlainText);
    QFont font = m_caption->font();
    font.setPixelSize(9);
    m_caption->setFont(font);
    m_caption->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_caption);
    m_modulation = new Modulation(*this);
    column->addWidget(m_modulation);
    refresh();
}

void SynthEffectVisualization::setValues(
    const SynthPedalSettings& settings, const std::optional<SynthEffectReadout>& readout)
{
    m_settings = settings;
    m_readout = readout;
    refresh();
}

QString SynthEffectVisualization::caption() const
{
    return m_caption->text();
}

void SynthEffectVisualization::refresh()
{
    const SynthEffectResponse response(m_settings, m_readout);
    const QString caption = QString::fromStdString(response.caption());
    m_caption->setText(caption);
    const auto kindName = displayName(m_settings.kind);
    m_response->setAccessibleName(synthText(std::string(kindName).c_str()) + QStringLiteral(": ") + caption);
    m_modulation->setVisible(m_settings.modulation.has_value());
    if (m_settings.modulation) {
        m_modulation->setAccessibleName(
            synthText("Modulation source") + QStringLiteral(": ") + shapeName(m_settings.modulation->shape));
    }
    m_response->update();
    m_modulation->update();
}

} // namespace quillfen
