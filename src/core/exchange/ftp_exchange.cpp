#include "core/exchange/ftp_exchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

#include "core/exchange/data_exchange.h"
#include "core/formats/text_codec.h"
#include "core/formats/zip_archive.h"
#include "core/model/tdm.h"
#include "core/net/ftp_client.h"
#include "core/os/files.h"
#include "core/trust/signature.h"

namespace zelvan {

namespace {

// The same failure in the words the windows show, the client's own account kept as the
// detail.
FtpError withMessage(const FtpError& error, const QString& message) {
    return FtpError(error.kind(), message,
                    error.detail().isEmpty()
                        ? error.message()
                        : error.message() + QStringLiteral(" ") + error.detail());
}

QString serverPath(std::initializer_list<QString> parts) {
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty()) kept << part;
    return kept.join(u'/');
}

}  // namespace

QString requestNumberText(int number) {
    return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char(' ')).replace(u' ', u'0');
}

QString noConnectionMessage() {
    return QStringLiteral("Зв'язку з сервером нема.");
}

void connectToServer(FtpClient& client) {
    try {
        client.connect();
    } catch (const FtpError& error) {
        throw FtpError(
            error.kind(), noConnectionMessage(),
            error.detail().isEmpty() ? error.message() : error.message() + u' ' + error.detail());
    }
}

QString missingCodesMessage(const AppSettings& settings) {
    if (!settings.ftpKodObj.isEmpty() && !settings.ftpKodStan.isEmpty() &&
        !settings.ftpKodDanper.isEmpty())
        return {};
    return QStringLiteral(
        "Не заповнено поле \"Код організації\" або \"Код стану\" або \"Код періода\". Вони "
        "заповняються у "
        "вікні \"Настройки\". Для того щоб їх заповнити, треба зателефонунати за номером вказаному "
        "у "
        "Інструкції.");
}

// Writes a request as the next free number of the local folder (made when missing):
// the number and the file's path.
std::pair<QString, QString> writeNextRequest(const QString& local, const QByteArray& bytes) {
    if (!makePrivateFolder(local))
        throw ZelvanError(QStringLiteral("Не вдалося створити папку \"%1\".")
                              .arg(QDir::toNativeSeparators(local)));
    int n = 1;
    while (QFileInfo::exists(QDir(local).filePath(requestNumberText(n) + QStringLiteral(".ftp"))))
        ++n;
    const QString number = requestNumberText(n);
    const QString file = QDir(local).filePath(number + QStringLiteral(".ftp"));
    writeFileAtomically(file, bytes, {.permissions = kPrivateFile});
    return {number, file};
}

QString requestFolder(const QString& id) {
    return serverPath({QStringLiteral("Otpravka/IN"), id});
}
QString answerFolder(const QString& id) {
    return serverPath({QStringLiteral("Otpravka/rar"), id});
}
QString valuesFolder(const QString& id) {
    return serverPath({QStringLiteral("Priyom"), id});
}

QString sendDataRequest(FtpClient& client, const AppSettings& settings,
                        const QString& workstationId, const UploadProgress& progress) {
    const QString text = QStringLiteral("Kod_Obj=%1\r\nKod_Stan=%2\r\nKod_Danper=%3\r\n")
                             .arg(settings.ftpKodObj, settings.ftpKodStan, settings.ftpKodDanper);
    const auto bytes = encodeCp1251(text);
    if (!bytes)
        throw ZelvanError(QStringLiteral(
            "Коди організації, стану чи періоду містять символи, яких немає в кодуванні 1251."));
    const auto [number, file] =
        writeNextRequest(QDir(settings.ftpDirectory).filePath(QStringLiteral("Otpravka")), *bytes);
    try {
        client.makeFolder(requestFolder(workstationId));
        client.uploadFile(
            file, serverPath({requestFolder(workstationId), number + QStringLiteral(".ftp")}),
            progress);
    } catch (const FtpError& error) {
        // The number is free again for the next request.
        QFile::remove(file);
        throw withMessage(error, QStringLiteral("Помилка при передачі заявки на сервер"));
    }
    return number;
}

QString packValues(TDM& dm, const AppSettings& settings) {
    const QString name = QStringLiteral("%1_%2_%3.zip")
                             .arg(settings.ftpKodObj, settings.ftpKodStan, settings.ftpKodDanper);
    const QString archive = QDir(dm.location().folder()).filePath(name);
    QTemporaryDir work(QDir(dm.location().folder()).filePath(QStringLiteral(".send-XXXXXX")));
    if (!work.isValid())
        throw ZelvanError(QStringLiteral("Не вдалося створити тимчасову папку в \"%1\".")
                              .arg(QDir::toNativeSeparators(dm.location().folder())));
    const QString values = work.filePath(QStringLiteral("Znachenie.DB"));
    writeValuesDatabase(dm, values);
    QFile file(values);
    if (!file.open(QIODevice::ReadOnly))
        throw ZelvanError(QStringLiteral("Не вдалося прочитати \"%1\".").arg(values));
    // With the organisation's key set, the archive is signed; the key is read first, so
    // that a key that cannot be used leaves no archive to be sent unsigned.
    std::optional<PrivateKey> key;
    if (!settings.signKey.isEmpty()) key = PrivateKey::load(settings.signKey);
    const QString signature = archive + kSignatureSuffix;
    // The values of the organisation, and their signature: readable by their owner alone.
    writeFileAtomically(archive, writeZip({{QStringLiteral("Znachenie.DB"), file.readAll()}}),
                        {.permissions = kPrivateFile});
    // A signature of an earlier archive must not travel with this one.
    QFile::remove(signature);
    if (key) signFile(archive, *key, {.permissions = kPrivateFile});
    return archive;
}

void uploadValues(FtpClient& client, const QString& archive, const QString& workstationId,
                  const UploadProgress& progress) {
    try {
        client.makeFolder(valuesFolder(workstationId));
        client.uploadFile(archive,
                          serverPath({valuesFolder(workstationId), QFileInfo(archive).fileName()}),
                          progress);
        // Its signature, when it was signed, goes beside it.
        const QString signature = archive + kSignatureSuffix;
        if (QFileInfo::exists(signature))
            client.uploadFile(signature, serverPath({valuesFolder(workstationId),
                                                     QFileInfo(signature).fileName()}));
    } catch (const FtpError& error) {
        throw withMessage(error, QStringLiteral("Помилка при передачі даних на сервер"));
    }
}

QString sendValues(FtpClient& client, TDM& dm, const AppSettings& settings,
                   const QString& workstationId, const UploadProgress& progress) {
    const QString archive = packValues(dm, settings);
    uploadValues(client, archive, workstationId, progress);
    return archive;
}

QString answersLeftMessage(int waiting) {
    return QStringLiteral(
               "Ще %1 відповідей чекають на сервері: за один раз програма бере щонайбільше %2 "
               "відповідей або %3 ГБ; "
               "решту буде отримано наступного разу.")
        .arg(waiting)
        .arg(kPollAnswerLimit)
        .arg(kPollByteLimit >> 30);
}

QString unsafeServerName(const QString& name) {
    const auto control = [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F ||
               (c.unicode() >= 0x80 && c.unicode() < 0xA0);
    };
    bool unsafe = false;
    QString escaped;
    for (const QChar c : name) {
        unsafe =
            unsafe || control(c) || c == u'/' || c == u'\\' || c == QChar::ReplacementCharacter;
        escaped += control(c)
                       ? QStringLiteral("\\x") +
                             QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0')
                       : QString(c);
    }
    if (!unsafe) return {};
    return QStringLiteral(
               "Файл \"%1\" на сервері не прийнято: у його назві є керівні символи або розділювачі "
               "папок.")
        .arg(escaped);
}

namespace {

// The names of a server folder that may become local file names; each other one is told
// in `refused` (when given) and passed over, so that the rest still come.
QStringList safeNames(const QStringList& listed, QStringList* refused) {
    QStringList names;
    for (const QString& name : listed) {
        if (const QString why = unsafeServerName(name); !why.isEmpty()) {
            if (refused) *refused << why;
            continue;
        }
        names << name;
    }
    return names;
}

}  // namespace

QStringList pendingAnswers(FtpClient& client, const AppSettings& settings,
                           const QString& workstationId, QStringList* refused) {
    const QString local = QDir(settings.ftpDirectory).filePath(QStringLiteral("Otpravka"));
    QStringList names;
    for (const QString& name : safeNames(client.list(answerFolder(workstationId)), refused)) {
        bool archive = false;
        for (const char* suffix : {".rar", ".zip", ".7z"})
            archive = archive || name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
        // An answer with a local copy was handled before.
        if (archive && !QFileInfo::exists(QDir(local).filePath(name))) names << name;
    }
    return names;
}

namespace {

// A signature is 64 bytes: anything much larger a server offers is not read to the end.
constexpr qint64 kSignatureDownloadLimit = 4096;

void downloadVerified(FtpClient& client, const AppSettings& settings, const QString& remotePath,
                      const QString& localPath, const QString& name, qint64 maxBytes) {
    // With the department's key set, the answer's signature comes from the same server
    // folder, and an answer without a valid one is not kept: the local copy is what marks
    // an answer as received, and a corrected answer must be able to follow.
    std::optional<PublicKey> key;
    if (!settings.updatePubKey.isEmpty()) key = PublicKey::load(settings.updatePubKey);
    client.download(remotePath, localPath, maxBytes);
    if (!key) return;
    const QString signature = localPath + kSignatureSuffix;
    const auto discard = [&] {
        QFile::remove(localPath);
        QFile::remove(signature);
    };
    try {
        // Only the signature the server has now counts, never one left from before.
        if (QFileInfo::exists(signature) && !QFile::remove(signature))
            throw SignatureError(QStringLiteral("Файл \"%1\" не вдалося замінити.")
                                     .arg(QDir::toNativeSeparators(signature)));
        try {
            client.download(remotePath + kSignatureSuffix, signature, kSignatureDownloadLimit);
        } catch (const FtpError& error) {
            // A signature the server does not have is told as missing below, one far too
            // large as damaged.
            if (error.kind() == FtpError::Kind::TooLarge)
                throw signatureRefusal(
                    name, damagedSignatureReason(QFileInfo(signature).fileName()), *key);
            if (error.kind() != FtpError::Kind::Refused) throw;
        }
        verifyFileSignature(localPath, signature, *key, name);
    } catch (...) {
        discard();
        throw;
    }
}

}  // namespace

ReceivedAnswer fetchAnswer(FtpClient& client, const AppSettings& settings,
                           const QString& workstationId, const QString& name,
                           const QString& folder) {
    // The answers' folder is made before the first download, also when no request was
    // ever sent from this workstation.
    const QString local = folder.isEmpty()
                              ? QDir(settings.ftpDirectory).filePath(QStringLiteral("Otpravka"))
                              : folder;
    makePrivateFolder(local);
    const QString path = QDir(local).filePath(name);
    downloadVerified(client, settings, serverPath({answerFolder(workstationId), name}), path, name,
                     kAnswerDownloadLimit);
    QString number = name;
    for (const char* suffix : {".rar", ".zip", ".7z"}) {
        const qsizetype at = number.indexOf(QLatin1String(suffix), 0, Qt::CaseInsensitive);
        if (at >= 0) {
            number.remove(at, qsizetype(qstrlen(suffix)));
            break;
        }
    }
    return {name, path, number};
}

FtpAccount ftpAccountFrom(const AppSettings& settings, const QString& server) {
    FtpAccount account;
    account.server = settings.ftpPort.isEmpty() ? server : server + u':' + settings.ftpPort;
    account.user = settings.ftpUser;
    account.password = settings.ftpPassword;
    account.activeMode = settings.ftpActive == QStringLiteral("1");
    account.tls = settings.ftpTls == QStringLiteral("1");
    account.caFile = settings.ftpCaFile;
    return account;
}

std::vector<ReceivedAnswer> fetchNewAnswers(FtpClient& client, const AppSettings& settings,
                                            const QString& workstationId) {
    std::vector<ReceivedAnswer> received;
    for (const QString& name : pendingAnswers(client, settings, workstationId))
        received.push_back(fetchAnswer(client, settings, workstationId, name));
    return received;
}

// ---- selection requests and answers ----------------------------------------------

KeyedText KeyedText::fromBytes(const QByteArray& bytes) {
    KeyedText text;
    QString all = decodeCp1251(bytes);
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    all.replace(u'\r', u'\n');
    for (const QString& line : all.split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).toCaseFolded();
        if (!text.values_.contains(key)) text.values_.insert(key, line.mid(eq + 1));
    }
    return text;
}

KeyedText KeyedText::load(const QString& path) {
    return fromBytes(readRegularFile(path, kSelectionAnswerDownloadLimit));
}

QString KeyedText::value(const QString& key) const {
    return values_.value(key.toCaseFolded());
}

const std::vector<AnswerField>& selectionAnswerFields() {
    static const std::vector<AnswerField> fields = [] {
        std::vector<AnswerField> list;
        for (const char* name : {"Назва",
                                 "Повна назва",
                                 "Номер",
                                 "Код ЄДРОПУ",
                                 "Ознака особи",
                                 "Орг.-правова форма госп. (КОПФГ)",
                                 "Орган госп управлыння (ЗКГНГ)",
                                 "Форма власності (КФВ)",
                                 "Форма фінансування",
                                 "Галузь (ЗКГНГ)",
                                 "Вид основної діяльності (ЗКГНГ)",
                                 "Вид основної діяльності (КВЕД)",
                                 "Госп. структура (ЗКГНГ)",
                                 "Орган управління (СПОДУ)",
                                 "Район",
                                 "Поштовий індекс",
                                 "Вулиця",
                                 "буд.",
                                 "корп.",
                                 "ПІБ керівника",
                                 "телефон керівника",
                                 "ПІБ бухгалтера",
                                 "телефон бухгалтера"}) {
            const QString text = QString::fromUtf8(name);
            QString caption = text;
            caption.replace(QStringLiteral("управлыння"), QStringLiteral("управління"));
            list.push_back({u'@' + text, caption});
        }
        return list;
    }();
    return fields;
}

QString enterpriseHeading(const KeyedText& answer, int k) {
    const QString n = QString::number(k);
    return answer.value(n + QStringLiteral("@Назва")) + QStringLiteral(" №") +
           answer.value(n + QStringLiteral("@Номер"));
}

int enterpriseCount(const KeyedText& answer, const QString& name) {
    const QString count = answer.value(QStringLiteral("Count_Predpr")).trimmed();
    bool ok = false;
    const int n = count.toInt(&ok);
    if (!ok || n < 0)
        throw ZelvanError(
            count.isEmpty()
                ? QStringLiteral(
                      "У відповіді \"%1\" немає рядка Count_Predpr з кількістю підприємств.")
                      .arg(name)
                : QStringLiteral(
                      "У відповіді \"%1\" кількість підприємств \"%2\" не є цілим числом.")
                      .arg(name, count));
    return n;
}

const std::array<QString, 6> kSelectionRequestKeys{
    QStringLiteral("Short_Name_Obj"), QStringLiteral("Nomer_Obj"),  QStringLiteral("Kod_ZKPO"),
    QStringLiteral("Name_Ul"),        QStringLiteral("Nomer_Doma"), QStringLiteral("Nomer_Korpus")};

QString selectionRequestFolder(const QString& id) {
    return serverPath({QStringLiteral("Zamov/IN"), id});
}
QString selectionAnswerFolder(const QString& id) {
    return serverPath({QStringLiteral("Zamov/Out"), id});
}

QString selectionRequestProblem(const SelectionRequest& request) {
    // A field is one line of the file: a line break in it would start a key of its own,
    // which the server takes before the real one.
    static const char* const captions[] = {"Назва",  "Номер",   "Код ЄДРПОУ",
                                           "Вулиця", "Будинок", "Корпус"};
    for (size_t i = 0; i < request.size(); ++i) {
        if (request[i].contains(u'\r') || request[i].contains(u'\n') ||
            request[i].contains(QChar(0)))
            return QStringLiteral(
                       "Поле \"%1\" заявки містить розрив рядка або нульовий символ. Виправте "
                       "його; заявку не "
                       "записано.")
                .arg(QString::fromUtf8(captions[i]));
    }
    return {};
}

QString sendSelectionRequest(FtpClient* client, const AppSettings& settings,
                             const QString& workstationId, const SelectionRequest& request,
                             const UploadProgress& progress) {
    if (const QString problem = selectionRequestProblem(request); !problem.isEmpty())
        throw ZelvanError(problem);
    QString text;
    for (size_t i = 0; i < request.size(); ++i)
        if (!request[i].isEmpty())
            text += kSelectionRequestKeys[i] + u'=' + request[i] + QStringLiteral("\r\n");
    const auto bytes = encodeCp1251(text);
    if (!bytes)
        throw ZelvanError(QStringLiteral("Заявка містить символи, яких немає в кодуванні 1251."));
    const auto [number, file] =
        writeNextRequest(QDir(settings.ftpDirectory).filePath(QStringLiteral("ZAMOV/OUT")), *bytes);
    try {
        if (!client) throw FtpError(FtpError::Kind::Connection, {});
        client->makeFolder(selectionRequestFolder(workstationId));
        client->uploadFile(
            file,
            serverPath({selectionRequestFolder(workstationId), number + QStringLiteral(".ftp")}),
            progress);
    } catch (const FtpError& error) {
        QFile::remove(file);
        throw withMessage(error, QStringLiteral("Помилка при передачі заявки на сервер"));
    }
    return number;
}

QStringList pendingSelectionAnswers(FtpClient& client, const AppSettings& settings,
                                    const QString& workstationId, QStringList* refused) {
    const QString local = QDir(settings.ftpDirectory).filePath(QStringLiteral("ZAMOV/IN"));
    QStringList names;
    for (const QString& name : safeNames(
             client.list(selectionAnswerFolder(workstationId), QStringLiteral("*.ftp")), refused))
        if (!QFileInfo::exists(QDir(local).filePath(name))) names << name;
    return names;
}

void fetchSelectionAnswer(FtpClient& client, const AppSettings& settings,
                          const QString& workstationId, const QString& name) {
    const QString local = QDir(settings.ftpDirectory).filePath(QStringLiteral("ZAMOV/IN"));
    makePrivateFolder(local);
    downloadVerified(client, settings, serverPath({selectionAnswerFolder(workstationId), name}),
                     QDir(local).filePath(name), name, kSelectionAnswerDownloadLimit);
}

}  // namespace zelvan
