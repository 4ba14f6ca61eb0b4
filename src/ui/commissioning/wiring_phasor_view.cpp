/*
 * Draws a phasor diagram with QPainter and gives the same data as text. setDiagram stores a copy
 * of the data, puts phasorSummary's text into the tooltip and the accessible description, and asks
 * for a repaint; paintEvent later draws from that copy. Until the first setDiagram, only the
 * rings, the axes and a waiting text appear. Phasor coordinates have y pointing up and are
 * fractions of the outer ring's radius, so each conversion to the widget negates y.
 */
#include "ui/commissioning/wiring_phasor_view.h"

#include "commissioning/wiring_finding.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace kv {

namespace {

// Phase colours as on many switchboards: A red, B amber, C blue.
const QColor kPhaseColours[3] = {QColor(0xC0, 0x39, 0x2B), QColor(0xC8, 0x8A, 0x00),
                                 QColor(0x22, 0x66, 0xCC)};

QString scaleText(double v) {
    // Up to six significant digits without trailing zeros: 5.0 becomes "5" and 277.128 stays
    // "277.128".
    return QString::number(v, 'g', 6);
}

// The line is taken from the tip back to the tail, so `a` points back along the shaft and the two
// barbs lie 0.4 rad to either side of it. For an arrow from (0, 0) to (100, 0) they end near x =
// 91.7, y = ±3.5.
void arrow(QPainter& p, QPointF from, QPointF to, const QPen& pen) {
    p.setPen(pen);
    p.drawLine(from, to);
    const QLineF line(to, from);
    // The head is 9 pixels long and would swamp a shaft this short, so only the line is drawn.
    if (line.length() < 4) return;
    const double a = std::atan2(-line.dy(), line.dx());
    const double head = 9;
    const QPointF left = to + QPointF(std::cos(a + 0.4) * head, -std::sin(a + 0.4) * head);
    const QPointF right = to + QPointF(std::cos(a - 0.4) * head, -std::sin(a - 0.4) * head);
    QPainterPath tip;
    tip.moveTo(to);
    tip.lineTo(left);
    tip.lineTo(right);
    tip.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawPath(tip);
    // The brush is painter state: left set, it would fill closed shapes drawn afterwards.
    p.setBrush(Qt::NoBrush);
}

} // namespace

QString phasorSummary(const PhasorDiagram& d) {
    QStringList parts;
    // Missing phasors are listed here too, although paintEvent draws no arrow for them.
    for (const Phasor& v : d.vectors)
        parts << QStringLiteral("%1 %2 %3 at %4°")
                     .arg(v.label, fixed(v.magnitude, v.current ? 3 : 1),
                          v.current ? QStringLiteral("A") : QStringLiteral("V"), fixed(v.angle, 1));
    return parts.join(QStringLiteral("; "));
}

WiringPhasorView::WiringPhasorView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("phasorDiagram"));
    setAccessibleName(tr("Phasor diagram"));
    setAccessibleDescription(tr("No values yet"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void WiringPhasorView::setDiagram(const PhasorDiagram& diagram) {
    diagram_ = diagram;
    shown_ = true;
    const QString summary = phasorSummary(diagram);
    setAccessibleDescription(summary);
    setToolTip(summary);
    update();
}

void WiringPhasorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm = p.fontMetrics();
    const double margin = fm.height() * 2.6;
    // The lower bound keeps the radius positive when the widget is smaller than its margins. With
    // a 16 pixel font, 360 x 360 gives 180 - 41.6 = 138.4.
    const double radius = std::max(10.0, std::min(width(), height()) / 2.0 - margin);
    const QPointF c(width() / 2.0, height() / 2.0 + fm.height() * 0.6);
    const QColor grid = palette().color(QPalette::Mid);

    // Rings at the full and half scale, axes every 90° and ticks every 30°.
    p.setPen(QPen(grid, 1));
    p.drawEllipse(c, radius, radius);
    p.setPen(QPen(grid, 1, Qt::DotLine));
    p.drawEllipse(c, radius / 2, radius / 2);
    for (int deg = 0; deg < 360; deg += 30) {
        const double a = deg * std::numbers::pi / 180.0;
        const QPointF dir(std::cos(a), -std::sin(a));
        p.setPen(QPen(grid, 1, deg % 90 == 0 ? Qt::SolidLine : Qt::DotLine));
        p.drawLine(c, c + dir * radius);
        if (deg % 90 == 0) {
            // The ring is labelled in the meter's own angles.
            const int label =
                diagram_.convention == AngleConvention::Clockwise ? (360 - deg) % 360 : deg;
            // On a clockwise meter the upward axis, drawn at 90°, reads 270°; the % 360 keeps the
            // axis to the right at 0° instead of 360°.
            const QString t = QString::number(label) + QStringLiteral("°");
            const QPointF at = c + dir * (radius + fm.height() * 1.3);
            p.setPen(palette().color(QPalette::Text));
            p.drawText(QRectF(at.x() - 30, at.y() - fm.height() / 2.0, 60, fm.height()),
                       Qt::AlignCenter, t);
        }
    }

    p.setPen(palette().color(QPalette::Text));
    const QString scales =
        shown_ ? tr("Outer ring: V %1 V, I %2 A (dashed)")
                     .arg(scaleText(diagram_.voltageScale), scaleText(diagram_.currentScale))
               : tr("Waiting for a poll pass");
    p.drawText(QRectF(4, 2, width() - 8, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, scales);
    if (!shown_) return;

    // An arrow of length 0 would put its label at the centre, over the others.
    const QString missing = missingPhasorsText(diagram_);
    if (!missing.isEmpty())
        p.drawText(QRectF(4, height() - fm.height() - 2, width() - 8, fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, tr("Not measured: %1").arg(missing));
    for (const Phasor& v : diagram_.vectors) {
        if (v.missing()) continue;
        // The label's last letter picks the colour: "Va" gives 0 and "Ic" gives 2. The label must
        // not be empty, and the clamp keeps other letters inside the colour table.
        const int phase = v.label.back().toLatin1() - 'a';
        const QColor colour = kPhaseColours[std::clamp(phase, 0, 2)];
        const QPointF tip = c + QPointF(v.x, -v.y) * radius;
        QPen pen(colour, v.current ? 2.0 : 3.0, v.current ? Qt::DashLine : Qt::SolidLine);
        // The default square cap would carry the line half a pen width past the tip and lengthen
        // each dash.
        pen.setCapStyle(Qt::FlatCap);
        arrow(p, c, tip, pen);
        // The label just beyond the tip, along the arrow.
        const double len = std::hypot(v.x, v.y);
        const QPointF dir = len > 0 ? QPointF(v.x, -v.y) / len : QPointF(1, 0);
        // Current labels step aside, so that a current in line with its
        // voltage (PF near 1) keeps both labels readable.
        const QPointF aside =
            v.current ? QPointF(dir.y(), -dir.x()) * (fm.height() * 0.9) : QPointF();
        // A current pointing right has its label 0.7 of a line further right and 0.9 of a line up,
        // while a voltage label stays in line with its arrow.
        const QPointF at = tip + dir * (fm.height() * 0.7) + aside;
        p.setPen(colour);
        p.drawText(QRectF(at.x() - 20, at.y() - fm.height() / 2.0, 40, fm.height()),
                   Qt::AlignCenter, v.label);
    }
}

} // namespace kv
