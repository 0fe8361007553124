#pragma once

#include <functional>

namespace zelvan {

class TDM;
class RowReader;

// The statements of the control formulas (FORMULA_NEW). The pairs of the control across
// forms are the data module's (TDM::quViewKontr).

// Every formula of a form and period, in the order of their cells (column, row) and codes,
// handed over as the engine reads them: KOD_FORMULA, NOMER_COL, NOMER_ROW, DEPEND, NAME,
// NAME_LONG, IS_ABS, ZNAK.
void forEachFormula(TDM& dm, int kodForm, int kodDanper,
                    const std::function<void(const RowReader&)>& each);

}  // namespace zelvan
