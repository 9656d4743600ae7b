#pragma once
// A switch of the tariff resolution from tenths to whole units cuts the tenths off the
// travel prices and coefficients: the window says which values changed, so that a click
// by mistake is seen before a save.

#include <QList>
#include <QString>

#include "settingslisting.h"

namespace zr58 {

// "При точности 1 округлено: Точка пути №1: ... → ...; ..." for every field whose value
// differs after the switch (the resolution itself aside); empty when none lost a digit.
QString resolutionLossText(const QList<ListedField>& before, const QList<ListedField>& after,
                           const QString& resolutionText);

}  // namespace zr58
