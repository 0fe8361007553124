#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "core/base/error.h"

namespace zelvan {

// A transfer or command the server refused or that failed on the way; the message says
// which file or folder and why, in the user's words.
// `detail` keeps the library's own text (English) for a log or a details part: the
// message is what the user reads.
class FtpError : public ZelvanError {
  public:
    enum class Kind { Connection, Login, Refused, Transfer, TooLarge };
    FtpError(Kind kind, const QString& message, QString detail = {})
        : ZelvanError(message), kind_(kind), detail_(std::move(detail)) {}
    Kind kind() const { return kind_; }
    const QString& detail() const { return detail_; }

  private:
    Kind kind_;
    QString detail_;
};

// Where and how to reach the server. The account comes from the configuration file.
struct FtpAccount {
    QString server;  // an IPv4 address or host name, optionally with ":port"
    QString user;
    QString password;
    bool activeMode = false;  // passive unless the configuration asks for active
    bool tls = false;         // explicit TLS (AUTH TLS) on the control and data channels
    QString caFile;           // a certificate authority to trust besides the system's (tests)
    // A server that sends or takes less than a byte a second for this long, or leaves a
    // command unanswered as long, is given up: a transfer never hangs.
    long stallSeconds = 60;
};

// The most a folder listing may hold: a server cannot fill the memory with names.
inline constexpr qint64 kListingByteLimit = qint64(10) << 20;
inline constexpr int kListingNameLimit = 100000;

// What an upload's progress says once every byte is handed over but the server has not
// yet said that it holds them: bytes handed to the network are not yet the server's.
inline constexpr qint64 kUploadAwaitingServer = -1;

// An FTP connection over libcurl: binary transfers, one connection reused for every
// command. Server paths use "/" between folders and are relative to the folder the
// account starts in (its home), whatever folder an earlier command left the connection
// in: the home is asked once (PWD at login) and every path is sent from it.
class FtpClient {
  public:
    explicit FtpClient(FtpAccount account);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Called now and then during every transfer.
    void setTick(std::function<void()> tick) { tick_ = std::move(tick); }

    // A flag another thread may raise to stop the transfer under way (it then fails
    // with FtpError Transfer) and every one after it.
    void setCancel(const std::atomic_bool* cancel) { cancel_ = cancel; }

    // Logs in, learns the home folder and lists it; throws FtpError (Connection or
    // Login). The other commands log in first when this was not called.
    void connect();

    // The folder the account starts in, as the server named it ("/" for most).
    const QString& home() const { return home_; }

    // Creates the folder and every missing parent.
    void makeFolder(const QString& folder);

    // Uploads a local file, read in blocks of 1024 bytes; `progress` gets the bytes handed
    // over and the file size while they go (never the whole size), then
    // kUploadAwaitingServer once every byte is handed over and the server's word on them is
    // awaited, and the whole size only once the server holds every byte under the file's
    // name. The file is
    // sent under its name with ".part" added and renamed (RNFR, RNTO) only when the size
    // the server reports equals the local size; a failed upload removes that file when the
    // server still answers. The folder must exist. Throws FtpError (Refused when the
    // server does not accept the file).
    void uploadFile(const QString& localPath, const QString& remotePath,
                    const std::function<void(qint64 sent, qint64 total)>& progress = {});

    // The names of the files of a folder that match the mask ("*" and "?"), compared
    // ignoring letter case, in the server's order. A missing folder gives none; a listing
    // beyond kListingByteLimit bytes or kListingNameLimit names is refused (TooLarge).
    QStringList list(const QString& folder, const QString& mask = QStringLiteral("*"));

    // Downloads a file to a temporary name beside `localPath` and renames it when the
    // whole file has arrived; a cut transfer leaves nothing under `localPath`. A file
    // larger than `maxBytes` (when not negative) is not taken: FtpError TooLarge, however
    // much the server announced or sent.
    void download(const QString& remotePath, const QString& localPath, qint64 maxBytes = -1);

  private:
    struct Handle;
    QString url(const QString& path);
    QString absolute(const QString& path);
    void perform(const QString& what);
    void checkIdle(const QString& what) const;
    // Sends the commands (each a line, "*" before one whose refusal does not count) from
    // the home folder; throws FtpError (Refused when the server refused one).
    void runCommands(const QStringList& commands, const QString& what);
    // The steps of an upload after its bytes went: the server's count of the bytes it
    // holds checked, the file renamed to the name the department takes (an older one of
    // that name removed first where the server will not rename over it), and the removal
    // of a half-sent file even when the user stopped the transfer.
    void checkServerHolds(const QString& partial, qint64 total, const QString& remotePath,
                          const QString& what);
    void renameOver(const QString& from, const QString& to, const QString& what);
    void removeUnwaited(const QString& remotePath, const QString& what);

    FtpAccount account_;
    std::unique_ptr<Handle> handle_;
    std::function<void()> tick_;
    const std::atomic_bool* cancel_ = nullptr;
    QString home_;       // empty until learnt
    bool busy_ = false;  // a request is under way (a window's timer may ask meanwhile)
};

}  // namespace zelvan
