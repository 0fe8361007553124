#pragma once

#include <QStringList>
#include <QTextStream>

namespace zelvan {

// "db init": the program's tables and roles in an empty database on a server. Returns the
// exit code, or -1 when the arguments are not a db command.
int runDbCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace zelvan
