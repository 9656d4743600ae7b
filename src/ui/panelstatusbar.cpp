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
        grid->addWidget(m_panels[i], 2, i);
    }
    m_panels[0]->setFixedWidth(kFirstPanelWidth);
    grid->setColumnStretch(1, 1);

    const auto line = [this, grid](const QString& name, int row) {
        auto* label = new QLabel(m_area);
        label->setObjectName(name);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setWordWrap(true);
        label->setContentsMargins(3, 1, 3, 1);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The bar's width decides the line's height, never the other way round.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        label->hide();
        grid->addWidget(label, row, 0, 1, kPanelCount);
        return label;
    };
    m_queue = line(QStringLiteral("StatusBarQueue"), 0);
    m_notice = line(QStringLiteral("StatusBarNotice"), 1);
    addPermanentWidget(m_area, 1);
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

void PanelStatusBar::setQueueText(const QString& text) {
    m_queue->setText(text);
    m_queue->setVisible(!text.isEmpty());
    fitLine(m_queue);
}

bool PanelStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area && event->type() == QEvent::Resize) {
        fitNotice();
        fitLine(m_queue);
    }
    return QStatusBar::eventFilter(watched, event);
}

// As many lines as the text needs at the width of the panels below it.
void PanelStatusBar::fitNotice() { fitLine(m_notice); }

void PanelStatusBar::fitLine(QLabel* line) {
    if (line->isHidden()) return;
    const int width = m_area->width();
    if (width <= 0) return;
    // A label's height for a width never falls below its minimum: the fixed height of a
    // narrower width before (the bar not laid out yet) would stay.
    line->setMinimumHeight(0);
    line->setMaximumHeight(QWIDGETSIZE_MAX);
    line->setFixedHeight(line->heightForWidth(width));
}

}  // namespace zr58
