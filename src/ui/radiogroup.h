#pragma once
// A titled group of radio buttons chosen by index, raising clicked() whenever the
// chosen item changes - by the user or by the program, as the window's logic expects.

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace zr58 {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(QWidget* parent = nullptr);

    void setItems(const QStringList& items, int columns);
    int count() const { return static_cast<int>(m_buttons.size()); }
    QRadioButton* button(int index) const;

    int itemIndex() const { return m_index; }
    // -1 clears the choice.
    void setItemIndex(int index);

Q_SIGNALS:
    void clicked();

private:
    void buttonToggled(int id, bool checked);

    QButtonGroup* m_group = nullptr;
    QList<QRadioButton*> m_buttons;
    int m_index = -1;
};

}  // namespace zr58
