#pragma once
// An indicator lamp: a filled circle or rounded rectangle without outline, on which a
// label can be laid (as the window's status and port indicators are).

#include <QColor>
#include <QWidget>

namespace zr58 {

inline const QColor kLampOff{0xC0, 0xC0, 0xC0};  // silver
inline const QColor kLampOn{0x00, 0x80, 0x00};   // green

class Shape : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Circle, RoundRect };

    explicit Shape(QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    QColor brushColor() const { return m_brush; }
    void setBrushColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind = Kind::Circle;
    QColor m_brush = kLampOff;
};

}  // namespace zr58
