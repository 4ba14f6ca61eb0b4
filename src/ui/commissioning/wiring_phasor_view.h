#pragma once

#include "commissioning/wiring_phasors.h"

#include <QWidget>

namespace kv {

// The phasor diagram: the three voltage arrows (solid) on the voltage scale
// and the three current arrows (dashed) on the current scale, both scales
// written beside the outer ring; lagging is drawn clockwise, and the ring is
// labelled in the meter's angles, whichever way it counts them.
// Its accessible description lists every arrow as text.
class WiringPhasorView final : public QWidget {
    Q_OBJECT
  public:
    explicit WiringPhasorView(QWidget* parent = nullptr);

    void setDiagram(const PhasorDiagram& diagram);
    const PhasorDiagram& diagram() const { return diagram_; }
    bool hasDiagram() const { return shown_; }

    QSize sizeHint() const override { return {360, 360}; }
    QSize minimumSizeHint() const override { return {240, 240}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PhasorDiagram diagram_;
    bool shown_ = false;
};

// "Va 230.1 V at 0.0°; ..." for the accessible description and the tooltip.
QString phasorSummary(const PhasorDiagram& diagram);

} // namespace kv
