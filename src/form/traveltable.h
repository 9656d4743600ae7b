#pragma once
// The travel points as the window keeps them: row 1 is the first section from 0,0 km
// at the base price, rows 2 to 5 the taximeter's travel points. The table keeps the
// distances increasing, at least one and at most five rows; the grid only shows it.
// TravelRowCount is the index of the first unused row (1 to 6).

#include <QString>
#include <array>
#include <cstdint>

#include "core/validators.h"

namespace zr58 {

struct TravelPoint {
    uint16_t distance = 0;  // start, tenths of a km
    uint16_t price = 0;     // per km, whole units or tenths as the tariff resolution says
    friend bool operator==(const TravelPoint&, const TravelPoint&) = default;
};

enum class TravelOutcome {
    Done,
    OrderBroken,        // distance not above the row above or not below the row below
    TableFull,          // five rows in use
    FirstRowNotAtZero,  // row 1 must start at 0,0 km
    LastRowKept,        // row 1 cannot be deleted
    NoRow,              // an unused row was chosen
};

// The travel point dialog's two boxes checked: distance in tenths of a km, price per km
// in whole units (isOnes) or tenths; each Checked carries its value or error line.
struct TravelPointCheck {
    Checked distance;
    Checked price;
};
TravelPointCheck checkTravelPoint(const QString& distance, const QString& price, bool isOnes);

class TravelTable {
public:
    static constexpr int kMaxRows = 5;

    uint8_t travelRowCount() const { return m_count; }
    bool inUse(int row) const { return row >= 1 && row < m_count; }
    // A row's point; unused rows are all zero.
    TravelPoint row(int row) const;

    void clear();
    // Writes a row; rows other than 1 must keep the distances increasing.
    TravelOutcome set(int row, TravelPoint point);
    TravelOutcome append(TravelPoint point);
    // An edit through the dialog: an unused row is ignored, row 1 keeps 0,0 km.
    TravelOutcome edit(int row, TravelPoint point);
    TravelOutcome remove(int row);

    friend bool operator==(const TravelTable&, const TravelTable&) = default;

private:
    std::array<TravelPoint, kMaxRows> m_rows{};
    uint8_t m_count = 1;
};

}  // namespace zr58
