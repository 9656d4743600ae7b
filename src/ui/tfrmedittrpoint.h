#pragma once
// The travel point dialog: a start distance and a price per km. Accepting checks both
// boxes; while either is wrong the dialog stays open and says why. The accepted values
// stay available until the next accept.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>

namespace Ui {
class TfrmEditTrPoint;
}

namespace zr58 {

struct TravelPointInput {
    uint16_t PointDistance = 0;  // tenths of a km
    uint16_t PointPrice = 0;     // whole units or tenths, as the tariff resolution says
    QString PointComment;
};

class TfrmEditTrPoint : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditTrPoint(QWidget* parent = nullptr);
    ~TfrmEditTrPoint() override;

    Ui::TfrmEditTrPoint* form() const { return m_ui.get(); }

    // Prices are typed in whole units when true, in tenths otherwise.
    void setIsOnes(bool isOnes) { m_isOnes = isOnes; }
    void setUnitText(const QString& text);

    // Fields for a new point: 0,0 km and a zero price; no comment; the start editable.
    void ResetTravelPointDialog();
    // The first point always starts at 0,0 km: its start is shown, not typed.
    void setStartFixed(bool fixed);
    void setFields(const QString& distance, const QString& price);

    // Checks both boxes, keeps the valid values; the error lines, empty when both pass.
    QString ValidateTravelPoint();
    const TravelPointInput& values() const { return m_values; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TfrmEditTrPoint> m_ui;
    TravelPointInput m_values;
    bool m_isOnes = false;
};

}  // namespace zr58
