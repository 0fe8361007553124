#include "core/net/ftp_client.h"

#include <unistd.h>
#include <cerrno>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>

#include "core/net/curl_library.h"
#include "core/os/files.h"

namespace zelvan {

namespace {

// libcurl, loaded and given its global state once for the whole program.
const CurlLibrary& loadCurl() {
    struct Global {
        const CurlLibrary& lib = curlLibrary();
        Global() { lib.curl_global_init(CURL_GLOBAL_DEFAULT); }
        ~Global() { lib.curl_global_cleanup(); }
    };
    static const Global global;
    return global.lib;
}

// Takes whatever the library would otherwise print on the standard output: the sizes a
// request without a body reports as headers.
size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

QRegularExpression maskExpression(const QString& mask) {
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(
                                  mask, QRegularExpression::UnanchoredWildcardConversion)
                                  .prepend(u'^')
                                  .append(u'$'),
                              QRegularExpression::CaseInsensitiveOption);
}

}  // namespace

struct FtpClient::Handle {
    const CurlLibrary& lib = loadCurl();
    CURL* curl = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    ~Handle() {
        if (curl) lib.curl_easy_cleanup(curl);
    }
};

FtpClient::FtpClient(FtpAccount account)
    : account_(std::move(account)), handle_(std::make_unique<Handle>()) {
    handle_->curl = handle_->lib.curl_easy_init();
}

FtpClient::~FtpClient() = default;

QString FtpClient::absolute(const QString& path) {
    if (home_.isEmpty()) connect();
    QStringList parts = home_.split(u'/', Qt::SkipEmptyParts);
    parts += path.split(u'/', Qt::SkipEmptyParts);
    return u'/' + parts.join(u'/');
}

QString FtpClient::url(const QString& path) {
    // The path from the root ("%2F" is the leading "/"), every folder and file name
    // percent-encoded: a name may hold blanks or Cyrillic.
    QStringList parts;
    for (const QString& part : absolute(path).split(u'/', Qt::SkipEmptyParts))
        parts << QString::fromLatin1(QUrl::toPercentEncoding(part));
    QString text =
        QStringLiteral("ftp://") + account_.server + QStringLiteral("/%2F") + parts.join(u'/');
    if (path.endsWith(u'/') || path.isEmpty()) text += u'/';
    return text;
}

void FtpClient::perform(const QString& what) {
    checkIdle(what);
    busy_ = true;
    const auto release = qScopeGuard([this] { busy_ = false; });
    CURL* c = handle_->curl;
    const CurlLibrary& lib = handle_->lib;
    // The settings every request shares; a request sets its own on top of them.
    curlSetOption(lib, c, CURLOPT_ERRORBUFFER, handle_->error);
    curlSetOption(lib, c, CURLOPT_USERNAME, account_.user.toUtf8().constData());
    curlSetOption(lib, c, CURLOPT_PASSWORD, account_.password.toUtf8().constData());
    curlSetOption(lib, c, CURLOPT_CONNECTTIMEOUT, 15L);
    // A server that stalls (a data connection that sends nothing, a command left
    // unanswered, an active-mode connection never made) is given up after a while.
    curlSetOption(lib, c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curlSetOption(lib, c, CURLOPT_LOW_SPEED_TIME, account_.stallSeconds);
    curlSetOption(lib, c, CURLOPT_SERVER_RESPONSE_TIMEOUT, account_.stallSeconds);
    curlSetOption(lib, c, CURLOPT_ACCEPTTIMEOUT_MS, account_.stallSeconds * 1000);
    curlSetOption(lib, c, CURLOPT_TRANSFERTEXT, 0L);
    curlSetOption(lib, c, CURLOPT_NOSIGNAL, 1L);
    if (account_.activeMode)
        curlSetOption(lib, c, CURLOPT_FTPPORT, "-");
    else
        curlSetOption(lib, c, CURLOPT_FTPPORT, nullptr);
    if (account_.tls) {
        curlSetOption(lib, c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curlSetOption(lib, c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        if (!account_.caFile.isEmpty())
            curlSetOption(lib, c, CURLOPT_CAINFO, QFile::encodeName(account_.caFile).constData());
    }
    if (tick_ || cancel_) {
        curlSetOption(lib, c, CURLOPT_NOPROGRESS, 0L);
        curlSetOption(lib, c, CURLOPT_XFERINFODATA, this);
        curlSetOption(
            lib, c, CURLOPT_XFERINFOFUNCTION,
            +[](void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                auto* self = static_cast<FtpClient*>(data);
                if (self->tick_) self->tick_();
                return self->cancel_ && self->cancel_->load() ? 1 : 0;
            });
    }
    if (cancel_ && cancel_->load())
        throw FtpError(FtpError::Kind::Transfer,
                       QStringLiteral("Обмін з сервером зупинено: %1.").arg(what));
    handle_->error[0] = 0;
    const CURLcode rc = lib.curl_easy_perform(c);
    if (rc == CURLE_OK) return;
    long response = 0;
    lib.curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
    const QString detail = handle_->error[0] ? QString::fromUtf8(handle_->error)
                                             : QString::fromUtf8(lib.curl_easy_strerror(rc));
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_USE_SSL_FAILED:
            throw FtpError(FtpError::Kind::Connection,
                           QStringLiteral("Немає з'єднання з сервером %1.").arg(account_.server),
                           detail);
        case CURLE_LOGIN_DENIED:
            throw FtpError(FtpError::Kind::Login,
                           QStringLiteral("Сервер %1 не прийняв ім'я користувача або пароль.")
                               .arg(account_.server),
                           detail);
        case CURLE_FILESIZE_EXCEEDED:
            throw FtpError(FtpError::Kind::TooLarge,
                           QStringLiteral("Файл завеликий: %1.").arg(what), detail);
        case CURLE_UPLOAD_FAILED:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_QUOTE_ERROR:
            throw FtpError(FtpError::Kind::Refused,
                           QStringLiteral("Сервер відмовив: %1.").arg(what), detail);
        default:
            throw FtpError(FtpError::Kind::Transfer,
                           QStringLiteral("Обмін з сервером перервано: %1.").arg(what), detail);
    }
}

void FtpClient::checkIdle(const QString& what) const {
    // One request at a time on the connection: a timer that fires while a transfer keeps
    // the windows painting is told to come back later, before anything is touched.
    if (busy_)
        throw FtpError(FtpError::Kind::Transfer,
                       QStringLiteral("З'єднання зайняте іншою передачею: %1.").arg(what));
}

void FtpClient::connect() {
    // The login lands in the account's home; the server names it (PWD), and every path
    // is sent from it from now on.
    checkIdle(QString());
    CURL* c = handle_->curl;
    const CurlLibrary& lib = handle_->lib;
    lib.curl_easy_reset(c);
    // The login alone: no listing, which a hostile server could make endless.
    curlSetOption(lib, c, CURLOPT_URL,
                  QStringLiteral("ftp://%1/").arg(account_.server).toUtf8().constData());
    curlSetOption(lib, c, CURLOPT_NOBODY, 1L);
    curlSetOption(lib, c, CURLOPT_HEADERFUNCTION, &discard);
    curlSetOption(lib, c, CURLOPT_WRITEFUNCTION, &discard);
    perform(QStringLiteral("вхід на сервер"));
    const char* entry = nullptr;
    lib.curl_easy_getinfo(c, CURLINFO_FTP_ENTRY_PATH, &entry);
    home_ = entry && *entry ? QString::fromUtf8(entry) : QStringLiteral("/");
}

void FtpClient::makeFolder(const QString& folder) {
    checkIdle(folder);
    if (home_.isEmpty()) connect();
    const QString what = QStringLiteral("створення папки \"%1\"").arg(folder);
    // Each level in turn, from the home folder down, not from wherever the connection
    // stands now; "*" lets a level that exists already pass.
    QStringList commands;
    QString path;
    for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        commands << QStringLiteral("*MKD ") + absolute(path);
    }
    runCommands(commands, what);
    // The folder must be there now: the server changes into it (and lists nothing).
    CURL* c = handle_->curl;
    const CurlLibrary& lib = handle_->lib;
    lib.curl_easy_reset(c);
    curlSetOption(lib, c, CURLOPT_URL, url(folder + u'/').toUtf8().constData());
    curlSetOption(lib, c, CURLOPT_NOBODY, 1L);
    curlSetOption(lib, c, CURLOPT_HEADERFUNCTION, &discard);
    curlSetOption(lib, c, CURLOPT_WRITEFUNCTION, &discard);
    perform(what);
}

namespace {

// The local file of an upload, opened once (a link followed, nothing but a regular file).
void openUploadFile(const QString& localPath, QFile& file) {
    try {
        const int fd = openRegularFile(localPath, -1, Links::Followed);
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw ZelvanError(QStringLiteral("Не вдалося прочитати файл \"%1\".")
                                  .arg(QDir::toNativeSeparators(localPath)));
        }
    } catch (const ZelvanError& error) {
        throw FtpError(FtpError::Kind::Transfer, error.message());
    }
}

// What the library reads an upload from, and how far it got.
struct UploadSource {
    QFile* file;
    qint64 sent = 0;
    qint64 total = 0;
    const std::function<void(qint64, qint64)>* progress;
    bool failed = false;
    // The bytes handed to the library are not yet the server's: once all are handed over,
    // the server's word is awaited before the whole size is reported.
    void report() const {
        if (*progress) (*progress)(sent < total ? sent : kUploadAwaitingServer, total);
    }
    // Reads up to `room` bytes into `buffer`, in blocks of 1024, each reported as sent;
    // false when the file cannot be read.
    bool read(char* buffer, qint64 room, qint64& given) {
        given = 0;
        while (given + 1024 <= room) {
            const qint64 got = file->read(buffer + given, 1024);
            if (got < 0) return false;
            if (got == 0) break;
            given += got;
            sent += got;
            report();
            if (got < 1024) break;
        }
        if (given == 0 && room < 1024 && room > 0) {
            const qint64 got = file->read(buffer, room);
            if (got < 0) return false;
            given = got;
            sent += got;
            report();
        }
        return true;
    }
};

size_t readUploadBlock(char* buffer, size_t size, size_t count, void* data) {
    auto* source = static_cast<UploadSource*>(data);
    qint64 given = 0;
    if (!source->read(buffer, qint64(size) * qint64(count), given)) {
        source->failed = true;
        return CURL_READFUNC_ABORT;
    }
    return size_t(given);
}

}  // namespace

void FtpClient::uploadFile(const QString& localPath, const QString& remotePath,
                           const std::function<void(qint64, qint64)>& progress) {
    checkIdle(remotePath);
    if (home_.isEmpty()) connect();
    QFile file;
    openUploadFile(localPath, file);
    UploadSource source{&file, 0, file.size(), &progress};
    // The file is written under a name of its own in the same folder and takes its name
    // only when the server holds every byte: a cut transfer never leaves a short file
    // under the name the department takes.
    const QString partial = remotePath + QStringLiteral(".part");
    const QString what = QStringLiteral("передача файлу \"%1\"").arg(remotePath);
    try {
        CURL* c = handle_->curl;
        const CurlLibrary& lib = handle_->lib;
        lib.curl_easy_reset(c);
        curlSetOption(lib, c, CURLOPT_URL, url(partial).toUtf8().constData());
        curlSetOption(lib, c, CURLOPT_UPLOAD, 1L);
        curlSetOption(lib, c, CURLOPT_INFILESIZE_LARGE, curl_off_t(source.total));
        curlSetOption(lib, c, CURLOPT_READDATA, &source);
        curlSetOption(lib, c, CURLOPT_READFUNCTION, &readUploadBlock);
        perform(what);
        if (source.failed || source.sent != source.total)
            throw FtpError(FtpError::Kind::Transfer,
                           QStringLiteral("Файл \"%1\" передано не повністю.")
                               .arg(QDir::toNativeSeparators(localPath)));
        checkServerHolds(partial, source.total, remotePath, what);
        renameOver(partial, remotePath, what);
    } catch (const FtpError& error) {
        // Nothing half-sent stays on the server when it can still be removed (a server
        // that cannot be reached is not waited for once more). A transfer the user stopped
        // is cleaned up all the same.
        if (error.kind() != FtpError::Kind::Connection && error.kind() != FtpError::Kind::Login)
            removeUnwaited(partial, what);
        throw;
    }
    if (progress) progress(source.total, source.total);
}

void FtpClient::checkServerHolds(const QString& partial, qint64 total, const QString& remotePath,
                                 const QString& what) {
    // The server's own count of the bytes it holds.
    CURL* c = handle_->curl;
    const CurlLibrary& lib = handle_->lib;
    lib.curl_easy_reset(c);
    curlSetOption(lib, c, CURLOPT_URL, url(partial).toUtf8().constData());
    curlSetOption(lib, c, CURLOPT_NOBODY, 1L);
    curlSetOption(lib, c, CURLOPT_HEADERFUNCTION, &discard);
    curlSetOption(lib, c, CURLOPT_WRITEFUNCTION, &discard);
    perform(what);
    curl_off_t held = -1;
    lib.curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &held);
    if (held != total)
        throw FtpError(
            FtpError::Kind::Transfer,
            QStringLiteral("Сервер отримав не весь файл \"%1\" (%2 з %3 байтів).")
                .arg(remotePath)
                .arg(held < 0 ? QStringLiteral("невідомо скільки") : QString::number(held))
                .arg(total));
}

void FtpClient::renameOver(const QString& from, const QString& to, const QString& what) {
    // A server that will not rename over an older file of that name gets the older one
    // removed first.
    const QStringList rename{QStringLiteral("RNFR ") + absolute(from),
                             QStringLiteral("RNTO ") + absolute(to)};
    try {
        runCommands(rename, what);
    } catch (const FtpError& error) {
        if (error.kind() != FtpError::Kind::Refused) throw;
        runCommands({QStringLiteral("*DELE ") + absolute(to)}, what);
        runCommands(rename, what);
    }
}

void FtpClient::removeUnwaited(const QString& remotePath, const QString& what) {
    const std::atomic_bool* cancel = std::exchange(cancel_, nullptr);
    const auto restore = qScopeGuard([&] { cancel_ = cancel; });
    try {
        runCommands({QStringLiteral("*DELE ") + absolute(remotePath)}, what);
    } catch (const FtpError&) {
    }
}

void FtpClient::runCommands(const QStringList& commands, const QString& what) {
    CURL* c = handle_->curl;
    const CurlLibrary& lib = handle_->lib;
    lib.curl_easy_reset(c);
    curl_slist* list = nullptr;
    for (const QString& command : commands)
        list = lib.curl_slist_append(list, command.toUtf8().constData());
    const auto release = qScopeGuard([&] {
        curlSetOption(lib, c, CURLOPT_QUOTE, nullptr);
        lib.curl_slist_free_all(list);
    });
    curlSetOption(lib, c, CURLOPT_URL, url(QString()).toUtf8().constData());
    curlSetOption(lib, c, CURLOPT_QUOTE, list);
    curlSetOption(lib, c, CURLOPT_NOBODY, 1L);
    curlSetOption(lib, c, CURLOPT_HEADERFUNCTION, &discard);
    curlSetOption(lib, c, CURLOPT_WRITEFUNCTION, &discard);
    perform(what);
}

QStringList FtpClient::list(const QString& folder, const QString& mask) {
    checkIdle(folder);
    if (home_.isEmpty()) connect();
    CURL* c = handle_->curl;
    const CurlLibrary& lib = handle_->lib;
    lib.curl_easy_reset(c);
    struct Listing {
        QByteArray bytes;
        qint64 names = 0;
        bool exceeded = false;
    } listing;
    curlSetOption(lib, c, CURLOPT_URL,
                  url(folder.isEmpty() ? QString() : folder + u'/').toUtf8().constData());
    curlSetOption(lib, c, CURLOPT_DIRLISTONLY, 1L);
    curlSetOption(
        lib, c, CURLOPT_WRITEFUNCTION,
        +[](char* data, size_t size, size_t count, void* target) -> size_t {
            auto* l = static_cast<Listing*>(target);
            const QByteArrayView chunk(data, qsizetype(size * count));
            l->names += chunk.count('\n');
            // An endless listing stops here, not when the memory runs out.
            if (l->bytes.size() + chunk.size() > kListingByteLimit ||
                l->names > kListingNameLimit) {
                l->exceeded = true;
                return 0;
            }
            l->bytes.append(chunk);
            return size * count;
        });
    curlSetOption(lib, c, CURLOPT_WRITEDATA, &listing);
    const QString what = QStringLiteral("перелік папки \"%1\"").arg(folder);
    try {
        perform(what);
    } catch (const FtpError& error) {
        if (listing.exceeded)
            throw FtpError(FtpError::Kind::TooLarge,
                           QStringLiteral("Перелік папки \"%1\" на сервері завеликий (понад %2 "
                                          "назв або %3 байтів); його не прочитано.")
                               .arg(folder)
                               .arg(kListingNameLimit)
                               .arg(kListingByteLimit),
                           error.detail());
        // A folder the server does not have holds no files.
        if (error.kind() == FtpError::Kind::Refused) return {};
        throw;
    }
    const QRegularExpression match = maskExpression(mask);
    QStringList names;
    for (QByteArray line : listing.bytes.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty()) continue;
        // Some servers give the path with the name.
        const QString name = QFileInfo(QString::fromUtf8(line)).fileName();
        if (match.match(name).hasMatch()) names << name;
    }
    return names;
}

void FtpClient::download(const QString& remotePath, const QString& localPath, qint64 maxBytes) {
    checkIdle(remotePath);
    if (home_.isEmpty()) connect();
    const auto tooLarge = [&] {
        return FtpError(
            FtpError::Kind::TooLarge,
            QStringLiteral("Файл \"%1\" на сервері більший за %2 байтів; його не прийнято.")
                .arg(remotePath)
                .arg(maxBytes));
    };
    // The file takes its name only when it has arrived whole.
    const auto receive = [&](const QString& partial) {
        QFile file(partial);
        // Answers hold the organisation's data: readable by their owner alone.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFile))
            throw FtpError(FtpError::Kind::Transfer,
                           QStringLiteral("Файл \"%1\" не вдалося записати: %2")
                               .arg(QDir::toNativeSeparators(localPath), systemErrorText(errno)));
        struct Sink {
            QFile* file;
            qint64 limit;
            qint64 received = 0;
            bool exceeded = false;
        } sink{&file, maxBytes};
        CURL* c = handle_->curl;
        const CurlLibrary& lib = handle_->lib;
        lib.curl_easy_reset(c);
        curlSetOption(lib, c, CURLOPT_URL, url(remotePath).toUtf8().constData());
        // A size the server announces beyond the limit stops the transfer before it starts.
        if (maxBytes >= 0) curlSetOption(lib, c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
        curlSetOption(
            lib, c, CURLOPT_WRITEFUNCTION,
            +[](char* data, size_t size, size_t count, void* target) -> size_t {
                auto* s = static_cast<Sink*>(target);
                const qint64 length = qint64(size) * qint64(count);
                // Bytes beyond the limit, whatever was announced, end the transfer.
                if (s->limit >= 0 && s->received + length > s->limit) {
                    s->exceeded = true;
                    return 0;
                }
                s->received += length;
                return size_t(s->file->write(data, length));
            });
        curlSetOption(lib, c, CURLOPT_WRITEDATA, &sink);
        try {
            perform(QStringLiteral("прийом файлу \"%1\"").arg(remotePath));
        } catch (const FtpError& error) {
            if (sink.exceeded || error.kind() == FtpError::Kind::TooLarge) throw tooLarge();
            throw;
        }
        // The size the server announced must have arrived whole.
        curl_off_t expected = -1;
        lib.curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        const bool complete = file.flush() && (expected < 0 || file.size() == expected);
        file.close();
        if (!complete)
            throw FtpError(FtpError::Kind::Transfer,
                           QStringLiteral("Файл \"%1\" отримано не повністю.").arg(remotePath));
    };
    try {
        writeAtomically(localPath, receive);
    } catch (const FtpError&) {
        throw;
    } catch (const ZelvanError& error) {
        throw FtpError(FtpError::Kind::Transfer, error.message());
    }
}

}  // namespace zelvan
