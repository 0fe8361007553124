#pragma once

#include <QtGlobal>

class QProgressBar;

namespace zelvan {

// An upload's progress as the FTP windows' bar shows it: the share of the file handed over,
// a busy bar while the server's word on the last bytes is awaited, 100 % only once the
// server holds the whole file.
void showUploadProgress(QProgressBar& bar, qint64 sent, qint64 total);

// The bar back at rest, at 0 %: after an upload that failed, or when a step ends.
void resetUploadBar(QProgressBar& bar);

}  // namespace zelvan
