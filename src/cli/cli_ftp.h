#pragma once

#include <QStringList>
#include <QTextStream>

#include "cli/cli.h"

namespace zelvan {

// `zelvan-cli ftp SUBCOMMAND ...`: the FTP exchange of the windows without a window;
// `args` from the word "ftp" on. Returns the exit code.
int runFtpCommand(const QStringList& args, const CliContext& context, QTextStream& out,
                  QTextStream& err);

}  // namespace zelvan
