#include "panelstatusbar.h"

#include <QLabel>

namespace zr58 {

PanelStatusBar::PanelStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    for (int i = 0; i < kPanelCount; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusBarPanel%1").arg(i));
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
    }
    m_panels[0]->setFixedWidth(kFirstPanelWidth);
    addPermanentWidget(m_panels[0], 0);
    addPermanentWidget(m_panels[1], 1);
}

void PanelStatusBar::setPanelText(int panel, const QString& text) {
    if (QLabel* label = this->panel(panel)) label->setText(text);
}

QString PanelStatusBar::panelText(int panel) const {
    const QLabel* label = this->panel(panel);
    return label ? label->text() : QString();
}

QLabel* PanelStatusBar::panel(int panel) const {
    return panel >= 0 && panel < kPanelCount ? m_panels[panel] : nullptr;
}

}  // namespace zr58
