#include "settingsform.h"

namespace zr58 {

#define ZR58_BOX(name) \
    { #name, &SettingsForm::name }

const QList<FormTextBox>& FormTextBoxes() {
    static const QList<FormTextBox> boxes{
        ZR58_BOX(editCount),
        ZR58_BOX(editCountMeas),
        ZR58_BOX(editWaitSpeed),
        ZR58_BOX(editSerialNum),
        ZR58_BOX(editCRC),
        ZR58_BOX(editPriceGorod),
        ZR58_BOX(editPriceZagorod),
        ZR58_BOX(editPriceBoarding),
        ZR58_BOX(editPriceWait),
        ZR58_BOX(editAltPriceBoarding),
        ZR58_BOX(editZagDistKoeff),
        ZR58_BOX(editNightDistKoeff),
        ZR58_BOX(editZagTimeKoeff),
        ZR58_BOX(editNightTimeKoeff),
        ZR58_BOX(editNightStartHour),
        ZR58_BOX(editDayStartHour),
        ZR58_BOX(editRoundFactor),
        ZR58_BOX(editPriceTime),
        ZR58_BOX(editPreStandstillWaitSec),
        ZR58_BOX(editMinTravelPriceGor),
        ZR58_BOX(editMinTravelPriceFreeDistanceGor),
        ZR58_BOX(editMinTravelPriceZag),
        ZR58_BOX(editMinTravelPriceFreeDistanceZag),
        ZR58_BOX(editFiscCntPrice),
        ZR58_BOX(editFiscCntTime),
        ZR58_BOX(editFiscCntDist),
        ZR58_BOX(editFiscCntCount),
    };
    return boxes;
}

const QList<FormCheckBox>& FormCheckBoxes() {
    static const QList<FormCheckBox> boxes{
        ZR58_BOX(chkPullup),      ZR58_BOX(chkHideTravelPrice),
        ZR58_BOX(chkSummaryOnly), ZR58_BOX(chkIsRound),
        ZR58_BOX(chkChangeMode),  ZR58_BOX(chkIncludeWaitPriceToMinTravelPrice),
    };
    return boxes;
}

#undef ZR58_BOX

}  // namespace zr58
