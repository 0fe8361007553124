#include "ui/exchange/upload_bar.h"

#include <QProgressBar>

#include "core/app/ftp_session.h"

namespace zelvan {

void showUploadProgress(QProgressBar& bar, qint64 sent, qint64 total) {
    if (FtpSession::awaitingServer(sent)) {
        // Every byte is on its way; how many the server holds is known only when it says.
        bar.setRange(0, 0);
        bar.setToolTip(QStringLiteral("Сервер приймає файл…"));
        return;
    }
    bar.setRange(0, 100);
    bar.setToolTip(QString());
    // The bar counts in per cent of the file: sizes beyond the range of an int fit too.
    bar.setValue(total > 0 ? int(sent * 100 / total) : 100);
}

void resetUploadBar(QProgressBar& bar) {
    bar.setRange(0, 100);
    bar.setToolTip(QString());
    bar.setValue(0);
}

}  // namespace zelvan
