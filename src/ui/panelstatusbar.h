#pragma once
// The window's status bar with two fixed text panels: the link state (250 pixels)
// and the origin of the settings shown (the rest of the bar). Above them a notice
// line, wrapped to the bar's width, appears while there is something the technician
// has to act on, and above that, while entries and records wait for the history
// server, a line that counts them.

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

    // An empty text hides the notice line.
    void setNotice(const QString& text);
    QString notice() const;
    QLabel* noticeLabel() const { return m_notice; }
    // An empty text hides the line of what waits for the history server.
    void setQueueText(const QString& text);
    QLabel* queueLabel() const { return m_queue; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitNotice();
    void fitLine(QLabel* line);

    QLabel* m_panels[kPanelCount] = {};
    QWidget* m_area = nullptr;  // the notice above the panels
    QLabel* m_notice = nullptr;
    QLabel* m_queue = nullptr;  // above the notice
};

}  // namespace zr58
