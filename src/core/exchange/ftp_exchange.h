#pragma once

#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "core/config/app_settings.h"

namespace zelvan {

class FtpClient;
class TDM;

// The number of a data request: at least three digits, zeros in front ("001", "027",
// "1234").
QString requestNumberText(int number);

// "Зв'язку з сервером нема.": the server named nowhere, or not reached.
QString noConnectionMessage();

// Connects the client; a failure throws FtpError with noConnectionMessage() and the
// client's own words in its detail.
void connectToServer(FtpClient& client);

// The warning when the organisation, state or period code of the settings is empty;
// empty when all three are there.
QString missingCodesMessage(const AppSettings& settings);

// The server folders of a workstation: "Otpravka/IN/<id>" for data requests,
// "Otpravka/rar/<id>" for their answers, "Priyom/<id>" for values. An empty id leaves its
// level out.
QString requestFolder(const QString& workstationId);
QString answerFolder(const QString& workstationId);
QString valuesFolder(const QString& workstationId);

using UploadProgress = std::function<void(qint64 sent, qint64 total)>;

// Writes the next data request into FTP_Directory/Otpravka (the first number whose file
// is not there), creates the server folder and uploads it. Returns the number. When the
// upload fails, the local file is deleted (its number is free again) and FtpError says
// "Помилка при передачі заявки на сервер", the client's own text in its detail.
QString sendDataRequest(FtpClient& client, const AppSettings& settings,
                        const QString& workstationId, const UploadProgress& progress = {});

// Packs the table of stored values as a stand-alone "Znachenie.DB" into the zip archive
// <obj>_<stan>_<danper>.zip in the database folder; returns its path. Reads the
// database: on the thread that owns its connection.
QString packValues(TDM& dm, const AppSettings& settings);

// Uploads a packed values archive to the values folder. A failed upload: FtpError
// "Помилка при передачі даних на сервер" (the client's text in its detail); the
// archive stays.
void uploadValues(FtpClient& client, const QString& archive, const QString& workstationId,
                  const UploadProgress& progress = {});

// Both steps in one.
QString sendValues(FtpClient& client, TDM& dm, const AppSettings& settings,
                   const QString& workstationId, const UploadProgress& progress = {});

// An answer archive downloaded into FTP_Directory/Otpravka.
struct ReceivedAnswer {
    QString name;       // as on the server
    QString localPath;  // where it was downloaded
    QString number;     // the name without its first ".rar" (or ".zip", ".7z"), for the messages
};

// The most a server may send as one answer: an archive no larger than what an update may
// unpack to, a selection answer of text lines. Anything larger is not taken.
inline constexpr qint64 kAnswerDownloadLimit = qint64(1) << 30;
inline constexpr qint64 kSelectionAnswerDownloadLimit = qint64(16) << 20;

// The most one poll takes in: answers beyond 100, or once 2 GB have come, wait for the
// next poll.
inline constexpr int kPollAnswerLimit = 100;
inline constexpr qint64 kPollByteLimit = qint64(2) << 30;

// What one poll has taken in so far.
struct PollBudget {
    int answers = 0;
    qint64 bytes = 0;
    bool spent() const { return answers >= kPollAnswerLimit || bytes >= kPollByteLimit; }
    void take(qint64 size) {
        ++answers;
        bytes += size;
    }
};

// The message for the answers a poll left on the server.
QString answersLeftMessage(int waiting);

// Empty when a name the server lists may become a local file's name; otherwise the
// message that refuses it, naming it with its control characters escaped ("\x1B").
QString unsafeServerName(const QString& name);

// The answer archives of the answer folder with no local copy yet, in listing order. A
// name with control characters or folder separators is passed over, its message added to
// `refused` when given.
QStringList pendingAnswers(FtpClient& client, const AppSettings& settings,
                           const QString& workstationId, QStringList* refused = nullptr);

// Downloads one answer archive into FTP_Directory/Otpravka (made first when missing),
// where its copy marks it as handled; or, to look at it without that, into `folder`.
ReceivedAnswer fetchAnswer(FtpClient& client, const AppSettings& settings,
                           const QString& workstationId, const QString& name,
                           const QString& folder = {});

// FTP settings as the client takes them; the server address read from the
// configuration file at each connection.
struct FtpAccount;
FtpAccount ftpAccountFrom(const AppSettings& settings, const QString& server);

// ---- selection requests and answers ----------------------------------------------

// A text file of "key=value" lines in code page 1251; keys compared ignoring letter case,
// the first line of a key counts, a missing key gives an empty value.
class KeyedText {
  public:
    static KeyedText fromBytes(const QByteArray& bytes);
    // Reads the file; throws ZelvanError naming it when it cannot be read.
    static KeyedText load(const QString& path);
    QString value(const QString& key) const;

  private:
    QHash<QString, QString> values_;
};

// The fields of an enterprise in a selection answer: the key after "<k>" and the caption
// the viewer shows (the seventh key is spelt "управлыння" as the server writes it).
struct AnswerField {
    QString key;
    QString caption;
};
const std::vector<AnswerField>& selectionAnswerFields();

// The number of enterprises of an answer ("Count_Predpr"); throws ZelvanError when the
// key is missing or not a whole number.
int enterpriseCount(const KeyedText& answer, const QString& name);

// The heading of the answer's enterprise `k` (from 1): its name and "№" its number.
QString enterpriseHeading(const KeyedText& answer, int k);

// The six fields of a selection request, in their order: name, number, EDRPOU code,
// street, house, building.
using SelectionRequest = std::array<QString, 6>;
extern const std::array<QString, 6> kSelectionRequestKeys;

QString selectionRequestFolder(const QString& workstationId);  // "Zamov/IN/<id>"
QString selectionAnswerFolder(const QString& workstationId);   // "Zamov/Out/<id>"

// Empty when every field can be written as one line of a request; otherwise the message
// that names the field holding a line break or a NUL.
QString selectionRequestProblem(const SelectionRequest& request);

// Writes the request (a line per filled field) as the next number in
// FTP_Directory/ZAMOV/OUT and uploads it; the number is freed again when the upload
// fails, which FtpError reports as "Помилка при передачі заявки на сервер". A field that
// cannot be one line (selectionRequestProblem) is refused with ZelvanError before anything
// is written.
QString sendSelectionRequest(FtpClient* client, const AppSettings& settings,
                             const QString& workstationId, const SelectionRequest& request,
                             const UploadProgress& progress = {});

// The answers of the selection answer folder ("*.ftp") without a local copy in
// FTP_Directory/ZAMOV/IN, and the download of one of them there (the folder made first).
QStringList pendingSelectionAnswers(FtpClient& client, const AppSettings& settings,
                                    const QString& workstationId, QStringList* refused = nullptr);
void fetchSelectionAnswer(FtpClient& client, const AppSettings& settings,
                          const QString& workstationId, const QString& name);

// Downloads the answer archives ("*.rar", also ".zip" and ".7z") of the answer folder
// that have no local copy yet, each whole or not at all, in listing order.
std::vector<ReceivedAnswer> fetchNewAnswers(FtpClient& client, const AppSettings& settings,
                                            const QString& workstationId);

}  // namespace zelvan
