/*
 * Keeps m_index in step with a set of exclusive radio buttons whose ids are their positions. A
 * user's click and setItemIndex both arrive at buttonToggled, which stores the index before it
 * emits clicked.
 */
#include "radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace zr58 {

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent), m_group(new QButtonGroup(this)) {
    new QGridLayout(this);
    connect(m_group, &QButtonGroup::idToggled, this, &RadioGroup::buttonToggled);
}

void RadioGroup::setItems(const QStringList& items, int columns) {
    for (QRadioButton* button : std::as_const(m_buttons)) delete button;
    m_buttons.clear();
    m_index = -1;
    auto* grid = static_cast<QGridLayout*>(layout());
    // Rounds up and fills down each column first: 5 items in 2 columns give (5 + 1) / 2 = 3 per
    // column, so item 3 lands in row 0, column 1.
    const int perColumn =
        columns > 0 ? (static_cast<int>(items.size()) + columns - 1) / columns : 1;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(objectName() + QLatin1Char('_') + QString::number(i));
        m_group->addButton(button, i);
        grid->addWidget(button, i % perColumn, i / perColumn);
        m_buttons.append(button);
    }
}

QRadioButton* RadioGroup::button(int index) const {
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}

void RadioGroup::setItemIndex(int index) {
    if (index == m_index) return;
    if (QRadioButton* target = button(index)) {
        target->setChecked(true);  // clicked() follows from the toggle
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // meanwhile. These toggles emit no clicked.
    m_group->setExclusive(false);
    for (QRadioButton* b : std::as_const(m_buttons)) b->setChecked(false);
    m_group->setExclusive(true);
    m_index = -1;
}

void RadioGroup::buttonToggled(int id, bool checked) {
    if (!checked || id == m_index) return;
    m_index = id;
    Q_EMIT clicked();
}

}  // namespace zr58
