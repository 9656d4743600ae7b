#pragma once
// For the benchmark: writes "shown" on standard output once a window has been painted
// for the first time (the paint is done and flushed when the queued report runs).
// zr58-config does it with --report-shown, the bare reference program always; the bare
// program then quits.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace zr58 {

class ShownReport : public QObject {
public:
    explicit ShownReport(QWidget* window, bool quitAfter = false)
        : QObject(window), m_window(window), m_quitAfter(quitAfter) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                if (m_quitAfter) QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget* m_window;
    bool m_quitAfter;
};

}  // namespace zr58
