#include "core/model/report_selection.h"

namespace zelvan {

std::vector<Binding> selectionBindings(const ValueKeys& k) {
    return {{QStringLiteral(":form"), k.kodForm}, {QStringLiteral(":danper"), k.kodDanper},
            {QStringLiteral(":obj"), k.kodObj},   {QStringLiteral(":stan"), k.kodStan},
            {QStringLiteral(":k"), k.kodK},       {QStringLiteral(":f"), k.kodF},
            {QStringLiteral(":z"), k.kodZ},       {QStringLiteral(":g"), k.kodG}};
}

}  // namespace zelvan
