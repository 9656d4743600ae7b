#pragma once
// The window's status bar with two fixed text panels: the link state (250 pixels)
// and the origin of the settings shown (the rest of the bar).

#include <QStatusBar>

class QLabel;

namespace zr58 {

class PanelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kPanelCount = 2;
    static constexpr int kFirstPanelWidth = 250;

    explicit PanelStatusBar(QWidget* parent = nullptr);

    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    QLabel* panel(int panel) const;

private:
    QLabel* m_panels[kPanelCount] = {};
};

}  // namespace zr58
