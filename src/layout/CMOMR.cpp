#include "layout/CMOMR.h"

namespace vendrel {

int BubbleFillKey::at(int col, int row) const
{
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows) return 0;
    return m_entries[size_t(row) * size_t(m_cols) + size_t(col)];
}

void BubbleFillKey::set(int col, int row, int value)
{
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows) return;
    m_entries[size_t(row) * size_t(m_cols) + size_t(col)] = value;
}

CMOMR::CMOMR(SheetUnits units) : m_units(units) {}

CMOMR& GCMOMR()
{
    // Created on first use, so that the screen's resolution is known by then.
    static CMOMR instance;
    return instance;
}

} // namespace vendrel
