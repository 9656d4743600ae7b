/*
 * Checks the travel point dialog's texts and keeps the used rows packed from row 1 on. m_count is
 * both the first unused row and the place where append writes. append and edit go through set,
 * which compares the distances before it writes, so a refused point leaves the table as it was.
 */
#include "traveltable.h"

namespace zr58 {

namespace {
constexpr uint16_t kMaxDistance = 65535;  // 6553,5 km
constexpr uint16_t kMaxPrice = 999;       // 999 units or 99,9 in tenths
const QString kDistanceTitle = QStringLiteral("Расстояние");
const QString kPriceTitle = QStringLiteral("Базовая цена пути");
}  // namespace

TravelPointCheck checkTravelPoint(const QString& distance, const QString& price, bool isOnes) {
    return {checkTenthsExactly(distance, kDistanceTitle, 0, kMaxDistance),
            isOnes ? CheckInteger(price, kPriceTitle, 0, kMaxPrice)
                   : checkTenthsExactly(price, kPriceTitle, 0, kMaxPrice)};
}

TravelPoint TravelTable::row(int row) const {
    return row >= 1 && row <= kMaxRows ? m_rows[row - 1] : TravelPoint{};
}

void TravelTable::clear() {
    m_rows.fill(TravelPoint{});
    m_count = 1;
}

TravelOutcome TravelTable::set(int row, TravelPoint point) {
    if (row < 1 || row > kMaxRows || row > m_count) return TravelOutcome::NoRow;
    if (row != 1) {
        if (this->row(row - 1).distance >= point.distance) return TravelOutcome::OrderBroken;
        // Only a used row below is compared: the last used row and an append at m_count have none.
        if (row < m_count - 1 && this->row(row + 1).distance <= point.distance) {
            return TravelOutcome::OrderBroken;
        }
    }
    m_rows[row - 1] = point;
    return TravelOutcome::Done;
}

TravelOutcome TravelTable::append(TravelPoint point) {
    // m_count is 6 once five rows are used.
    if (m_count > kMaxRows) return TravelOutcome::TableFull;
    const TravelOutcome outcome = set(m_count, point);
    if (outcome == TravelOutcome::Done) ++m_count;
    return outcome;
}

TravelOutcome TravelTable::edit(int row, TravelPoint point) {
    if (!inUse(row)) return TravelOutcome::NoRow;
    if (row == 1 && point.distance != 0) return TravelOutcome::FirstRowNotAtZero;
    return set(row, point);
}

TravelOutcome TravelTable::remove(int row) {
    if (!inUse(row)) return TravelOutcome::NoRow;
    if (row == 1) return TravelOutcome::LastRowKept;
    --m_count;
    // With rows 1 to 4 used, removing row 2 lowers m_count to 4, moves rows 3 and 4 up and zeroes
    // the old row 4. The zeroing matters because comparing two tables covers the unused rows too.
    for (int i = row; i < m_count; ++i) m_rows[i - 1] = m_rows[i];
    m_rows[m_count - 1] = TravelPoint{};
    return TravelOutcome::Done;
}

}  // namespace zr58
