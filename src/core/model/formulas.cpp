#include "core/model/formulas.h"

#include "core/model/tdm.h"
#include "core/storage/database.h"

namespace zelvan {

void forEachFormula(TDM& dm, int kodForm, int kodDanper,
                    const std::function<void(const RowReader&)>& each) {
    forEachRow(dm.db(),
               QStringLiteral("select f.KOD_FORMULA, f.NOMER_COL, f.NOMER_ROW, f.DEPEND, f.NAME, "
                              "f.NAME_LONG, f.is_abs, f.znak from FORMULA_NEW f where f.KOD_FORM "
                              "= :form and f.KOD_DANPER = :danper order by f.NOMER_COL, "
                              "f.NOMER_ROW, f.KOD_FORMULA"),
               {{QStringLiteral(":form"), kodForm}, {QStringLiteral(":danper"), kodDanper}}, each);
}

}  // namespace zelvan
