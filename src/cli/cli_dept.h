#pragma once

#include <QStringList>
#include <QTextStream>

namespace zelvan {

// "dept …": the department's side. Returns the exit code, or -1 when the arguments are
// not a dept command.
int runDeptCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace zelvan
