/*
 * Lays out the bar as a single child widget that fills it, with a grid of two rows: the notice
 * across the top and the panels below. Both setNotice and a resize of that widget end in
 * fitNotice, which recalculates the notice's height from the current width.
 */
#include "panelstatusbar.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>

namespace zr58 {

namespace {
constexpr int kPanelSpacing = 6;  // what QStatusBar leaves between its own widgets
}

PanelStatusBar::PanelStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    m_area = new QWidget(this);
    auto* grid = new QGridLayout(m_area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kPanelSpacing);
    grid->setVerticalSpacing(2);
    for (int i = 0; i < kPanelCount; ++i) {
        m_panels[i] = new QLabel(m_area);
        m_panels[i]->setObjectName(QStringLiteral("StatusBarPanel%1").arg(i));
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        // Row 1, because row 0 is kept for the notice that spans all columns.
        grid->addWidget(m_panels[i], 1, i);
    }
    m_panels[0]->setFixedWidth(kFirstPanelWidth);
    grid->setColumnStretch(1, 1);

    m_notice = new QLabel(m_area);
    m_notice->setObjectName(QStringLiteral("StatusBarNotice"));
    m_notice->setFrameShape(QFrame::Panel);
    m_notice->setFrameShadow(QFrame::Sunken);
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(3, 1, 3, 1);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The bar's width decides the notice's lines, never the other way round.
    m_notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_notice->hide();
    grid->addWidget(m_notice, 0, 0, 1, kPanelCount);
    addPermanentWidget(m_area, 1);
    // Watches the inner area and not the bar, since the notice wraps at the area's width.
    m_area->installEventFilter(this);
}

void PanelStatusBar::setPanelText(int panel, const QString& text) {
    if (QLabel* label = this->panel(panel)) label->setText(text);
}

QString PanelStatusBar::panelText(int panel) const {
    const QLabel* label = this->panel(panel);
    return label ? label->text() : QString();
}

// The range check for both text methods: with two panels, index 2 or -1 gives null, so setting
// does nothing and reading returns an empty string.
QLabel* PanelStatusBar::panel(int panel) const {
    return panel >= 0 && panel < kPanelCount ? m_panels[panel] : nullptr;
}

void PanelStatusBar::setNotice(const QString& text) {
    m_notice->setText(text);
    // Must come before fitNotice, which skips a hidden label.
    m_notice->setVisible(!text.isEmpty());
    fitNotice();
}

QString PanelStatusBar::notice() const { return m_notice->text(); }

bool PanelStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area && event->type() == QEvent::Resize) fitNotice();
    return QStatusBar::eventFilter(watched, event);
}

// As many lines as the text needs at the width of the panels below it.
void PanelStatusBar::fitNotice() {
    // isHidden is false for a label that is due to show in a window not yet on screen, so its
    // height can be set in advance.
    if (m_notice->isHidden()) return;
    const int width = m_area->width();
    if (width > 0) m_notice->setFixedHeight(m_notice->heightForWidth(width));
}

}  // namespace zr58
