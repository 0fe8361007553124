#pragma once

#include <QStringList>
#include <QTextStream>

namespace zelvan {

// `zelvan-cli keys generate --out DIR`, `zelvan-cli sign FILE --key KEY` and
// `zelvan-cli verify FILE --pub PUB`; `args` from the command's word on. Returns the exit
// code, or -1 when `args` is none of them.
int runKeysCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace zelvan
