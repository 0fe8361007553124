// Signatures at the edges of the exchange: an update on a medium and the answers of a real
// FTP server are taken only signed by the department's key, checked before anything is
// opened; every refusal leaves the database folder byte for byte as it was. The export and
// the values sent are signed with the organisation's key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "core/config/app_settings.h"
#include "core/exchange/data_exchange.h"
#include "core/exchange/ftp_exchange.h"
#include "core/formats/zip_archive.h"
#include "core/model/database_folder.h"
#include "core/model/schema.h"
#include "core/model/tdm.h"
#include "core/net/ftp_client.h"
#include "core/storage/sqlite_database.h"
#include "core/trust/signature.h"
#include "support/ftp_exchange_fixture.h"
#include "support/manifest_fixture.h"
#include "support/printers.h"
#include "support/test_files.h"

using namespace zelvan;
using namespace zelvan::test;

namespace {

// The department's keys and a stranger's, made once; and a file that is no key at all.
struct Keys {
    QTemporaryDir dir;
    GeneratedKeys department = generateSigningKeys(dir.filePath(QStringLiteral("department")));
    GeneratedKeys stranger = generateSigningKeys(dir.filePath(QStringLiteral("stranger")));
    QString notAKey = dir.filePath(QStringLiteral("not-a-key.pub"));
    Keys() {
        write(notAKey, "-----BEGIN PUBLIC KEY-----\nbm90IGEga2V5\n-----END PUBLIC KEY-----\n");
    }
};
const Keys& keys() {
    static const Keys made;
    return made;
}

// An update: the demo database with form 101 renamed.
QByteArray updateArchive() {
    static const QByteArray bytes = [] {
        QTemporaryDir source;
        createDatabaseFolder(source.path(), true);
        const QString path = QDir(source.path()).filePath(kDatabaseFileName);
        {
            SqliteDatabase db(path, SqliteDatabase::Mode::OpenExisting);
            db.exec(
                QStringLiteral("update S_FORM set NAME_FORM = 'З оновлення' where KOD_FORM = 101"));
            db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        return writeZip({manifestEntry(), {QStringLiteral("zelvan.sqlite"), read(path)}});
    }();
    return bytes;
}

enum class Tamper {
    None,
    NoSignature,
    SignatureOfAnotherFile,
    ByteChanged,
    OtherKey,
    Truncated,
    PubNotAKey
};

struct Case {
    const char* what;
    Tamper tamper;
    QString says;  // a piece of the refusal; empty: applied
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"a valid signature", Tamper::None, {}},
        {"no signature", Tamper::NoSignature, QStringLiteral("немає підпису")},
        {"the signature of another file", Tamper::SignatureOfAnotherFile,
         QStringLiteral("не відповідає файлу")},
        {"one byte of the archive changed", Tamper::ByteChanged,
         QStringLiteral("не відповідає файлу")},
        {"signed by another key", Tamper::OtherKey, QStringLiteral("не відповідає файлу")},
        {"a truncated signature", Tamper::Truncated, QStringLiteral("пошкоджений")},
        {"a public key that is not a key", Tamper::PubNotAKey,
         QStringLiteral("не є відкритим ключем Ed25519")},
    };
    return all;
}

// Writes the archive and its signature as the case has them (into `signatureFolder`,
// beside the archive when empty); returns the public key to configure.
QString placeSigned(const QString& archive, const QByteArray& bytes, Tamper tamper) {
    write(archive, bytes);
    const PrivateKey department = PrivateKey::load(keys().department.privatePath);
    const QString signature = archive + kSignatureSuffix;
    switch (tamper) {
        case Tamper::None:
        case Tamper::PubNotAKey:
            signFile(archive, department);
            break;
        case Tamper::NoSignature:
            break;
        case Tamper::SignatureOfAnotherFile: {
            QTemporaryDir other;
            const QString file = other.filePath(QStringLiteral("other.zip"));
            write(file, "another archive of the department");
            signFile(file, department);
            write(signature, read(file + kSignatureSuffix));
            break;
        }
        case Tamper::ByteChanged: {
            signFile(archive, department);
            QByteArray changed = bytes;
            changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x01);
            write(archive, changed);
            break;
        }
        case Tamper::OtherKey:
            signFile(archive, PrivateKey::load(keys().stranger.privatePath));
            break;
        case Tamper::Truncated:
            signFile(archive, department);
            write(signature, read(signature).left(kSignatureSize - 1));
            break;
    }
    return tamper == Tamper::PubNotAKey ? keys().notAKey : keys().department.publicPath;
}

QString formName(TDM& dm) {
    QSqlQuery name =
        dm.db().exec(QStringLiteral("select NAME_FORM from S_FORM where KOD_FORM = 101"));
    return name.next() ? name.value(0).toString() : QString();
}

}  // namespace

TEST(SignedUpdate, OnAMediumOnlyAValidSignatureByTheDepartmentIsApplied) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        ExchangePlaces places;
        places.database = DatabaseLocation(root.filePath(QStringLiteral("db")));
        places.configPath = root.filePath(QStringLiteral("program/Local_Zelvan.ini"));
        createDatabaseFolder(places.database.folder(), true);
        write(places.configPath, "DB_Dir=" + places.database.folder().toUtf8() + "\r\n");
        const QString medium =
            mediumFolder(root.filePath(QStringLiteral("usb")), MediumUse::Update);
        places.updatePubKey = placeSigned(QDir(medium).filePath(QStringLiteral("update.zip")),
                                          updateArchive(), c.tamper);
        TDM dm;
        dm.pointAt(DatabaseLocation(places.database.folder()));
        const auto before = treeOf(root.path());
        const QString nameBefore = formName(dm);

        if (c.says.isEmpty()) {
            applyStructureUpdate(dm, places, medium, QDateTime(QDate(2026, 12, 12), QTime(9, 0)),
                                 UserLocale());
            EXPECT_EQ(formName(dm), QStringLiteral("З оновлення"));
            continue;
        }
        try {
            applyStructureUpdate(dm, places, medium, QDateTime(QDate(2026, 12, 12), QTime(9, 0)),
                                 UserLocale());
            ADD_FAILURE() << "applied";
        } catch (const ZelvanError& error) {
            EXPECT_TRUE(error.message().contains(c.says)) << error.message().toStdString();
            EXPECT_TRUE(
                error.message().contains(QStringLiteral("нічого не змінено"), Qt::CaseInsensitive))
                << error.message().toStdString();
            if (c.tamper != Tamper::PubNotAKey) {
                // The file and the key expected are named.
                EXPECT_TRUE(error.message().contains(QStringLiteral("\"update.zip\"")))
                    << error.message().toStdString();
                EXPECT_TRUE(error.message().contains(keys().department.fingerprint))
                    << error.message().toStdString();
            }
        }
        const auto after = treeOf(root.path());
        EXPECT_TRUE(before == after) << differences(before, after);
        EXPECT_EQ(formName(dm), nameBefore);
    }
}

TEST(SignedUpdate, WithoutTheDepartmentsKeyAnUnsignedUpdateIsAppliedAsBefore) {
    QTemporaryDir root;
    ExchangePlaces places;
    places.database = DatabaseLocation(root.filePath(QStringLiteral("db")));
    places.configPath = root.filePath(QStringLiteral("Local_Zelvan.ini"));
    createDatabaseFolder(places.database.folder(), true);
    const QString medium = mediumFolder(root.filePath(QStringLiteral("usb")), MediumUse::Update);
    write(QDir(medium).filePath(QStringLiteral("update.zip")), updateArchive());
    TDM dm;
    dm.pointAt(DatabaseLocation(places.database.folder()));
    applyStructureUpdate(dm, places, medium, QDateTime(QDate(2026, 12, 12), QTime(9, 0)),
                         UserLocale());
    EXPECT_EQ(formName(dm), QStringLiteral("З оновлення"));
}

namespace {

class SignedAnswers : public FtpExchangeFixture {
  protected:
    QString onServer(const QString& folder, const QString& name) const {
        return server.path(folder + u'/' + name);
    }
};

}  // namespace

TEST_F(SignedAnswers, AnAnswerIsKeptAndAppliedOnlyWithAValidSignature) {
    const QString folder = QStringLiteral("Otpravka/rar/") + ws;
    int n = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("%1.zip").arg(++n, 3, 10, QChar(u'0'));
        settings.updatePubKey = placeSigned(onServer(folder, name), updateArchive(), c.tamper);
        const auto before = treeOf(settings.dbDir);
        const QString local =
            QDir(settings.ftpDirectory).filePath(QStringLiteral("Otpravka/") + name);
        if (c.says.isEmpty()) {
            const ReceivedAnswer answer = fetchAnswer(client, settings, ws, name);
            EXPECT_TRUE(QFile::exists(local));
            applyUpdateArchive(dm,
                               placesFor(DatabaseLocation(settings.dbDir), settings,
                                         local + QStringLiteral(".ini")),
                               answer.localPath, QDateTime(QDate(2026, 12, 12), QTime(9, 0)),
                               UserLocale());
            EXPECT_EQ(formName(dm), QStringLiteral("З оновлення"));
            EXPECT_FALSE(pendingAnswers(client, settings, ws).contains(name));
            continue;
        }
        try {
            fetchAnswer(client, settings, ws, name);
            ADD_FAILURE() << "kept";
        } catch (const ZelvanError& error) {
            EXPECT_TRUE(error.message().contains(c.says)) << error.message().toStdString();
            if (c.tamper != Tamper::PubNotAKey) {
                EXPECT_TRUE(error.message().contains(keys().department.fingerprint))
                    << error.message().toStdString();
            }
        }
        // Nothing kept: the answer is still waiting, for a corrected one to follow.
        EXPECT_FALSE(QFile::exists(local));
        EXPECT_FALSE(QFile::exists(local + kSignatureSuffix));
        EXPECT_TRUE(pendingAnswers(client, settings, ws).contains(name));
        const auto after = treeOf(settings.dbDir);
        EXPECT_TRUE(before == after) << differences(before, after);
    }

    // A signature left locally from before does not stand in for the server's.
    const QString stale = QStringLiteral("009.zip");
    write(onServer(folder, stale), updateArchive());
    signFile(onServer(folder, stale), PrivateKey::load(keys().department.privatePath));
    write(QDir(settings.ftpDirectory)
              .filePath(QStringLiteral("Otpravka/") + stale + kSignatureSuffix),
          read(onServer(folder, stale) + kSignatureSuffix));
    QFile::remove(onServer(folder, stale) + kSignatureSuffix);
    settings.updatePubKey = keys().department.publicPath;
    EXPECT_THROW(fetchAnswer(client, settings, ws, stale), SignatureError);
    EXPECT_TRUE(pendingAnswers(client, settings, ws).contains(stale));

    // A "signature" of ten kilobytes is not even read to its end.
    const QString oversized = QStringLiteral("008.zip");
    settings.updatePubKey = placeSigned(onServer(folder, oversized), updateArchive(), Tamper::None);
    write(onServer(folder, oversized) + kSignatureSuffix, QByteArray(10240, 's'));
    try {
        fetchAnswer(client, settings, ws, oversized);
        ADD_FAILURE() << "kept";
    } catch (const SignatureError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("пошкоджений")))
            << error.message().toStdString();
    }
    EXPECT_TRUE(pendingAnswers(client, settings, ws).contains(oversized));

    // A corrected answer under the same name is taken at the next poll.
    const QString corrected = QStringLiteral("004.zip");  // the one whose byte was changed
    settings.updatePubKey = placeSigned(onServer(folder, corrected), updateArchive(), Tamper::None);
    EXPECT_NO_THROW(fetchAnswer(client, settings, ws, corrected));
}

TEST_F(SignedAnswers, ASelectionAnswerIsKeptOnlyWithAValidSignature) {
    const QString folder = selectionAnswerFolder(ws);
    const QByteArray text = "Count_Predpr=0\r\n";
    settings.updatePubKey =
        placeSigned(onServer(folder, QStringLiteral("001.ftp")), text, Tamper::None);
    placeSigned(onServer(folder, QStringLiteral("002.ftp")), text, Tamper::OtherKey);
    const QString local = QDir(settings.ftpDirectory).filePath(QStringLiteral("ZAMOV/IN/"));
    EXPECT_EQ(pendingSelectionAnswers(client, settings, ws),
              (QStringList{QStringLiteral("001.ftp"), QStringLiteral("002.ftp")}));
    fetchSelectionAnswer(client, settings, ws, QStringLiteral("001.ftp"));
    EXPECT_EQ(read(local + QStringLiteral("001.ftp")), text);
    EXPECT_THROW(fetchSelectionAnswer(client, settings, ws, QStringLiteral("002.ftp")),
                 SignatureError);
    EXPECT_FALSE(QFile::exists(local + QStringLiteral("002.ftp")));
    EXPECT_EQ(pendingSelectionAnswers(client, settings, ws),
              QStringList{QStringLiteral("002.ftp")});
}

TEST_F(SignedAnswers, TheValuesSentAreSignedWithTheOrganisationsKey) {
    QTemporaryDir own;
    const GeneratedKeys organisation = generateSigningKeys(own.path());
    settings.signKey = organisation.privatePath;
    const QString archive = sendValues(client, dm, settings, ws);
    const QString remote = server.path(valuesFolder(ws) + u'/' + QFileInfo(archive).fileName());
    EXPECT_EQ(read(remote), read(archive));
    EXPECT_NO_THROW(verifyFileSignature(remote, remote + kSignatureSuffix,
                                        PublicKey::load(organisation.publicPath),
                                        QStringLiteral("zip")));
    // The archive and its signature are the organisation's: readable by their owner alone.
    for (const QString& file : {archive, archive + kSignatureSuffix}) {
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << file.toStdString();
    }

    // Without the key the next archive goes unsigned, and no earlier signature with it.
    settings.signKey.clear();
    QFile::remove(remote + kSignatureSuffix);
    sendValues(client, dm, settings, ws);
    EXPECT_FALSE(QFile::exists(archive + kSignatureSuffix));
    EXPECT_FALSE(QFile::exists(remote + kSignatureSuffix));
}

namespace {

// An organisation's workstation: the demo database folder, its key pair beside it.
struct Workstation {
    Workstation() {
        places.database = DatabaseLocation(root.filePath(QStringLiteral("db")));
        places.configPath = root.filePath(QStringLiteral("Local_Zelvan.ini"));
        createDatabaseFolder(places.database.folder(), true);
    }
    QTemporaryDir root;
    const GeneratedKeys organisation = generateSigningKeys(root.filePath(QStringLiteral("keys")));
    ExchangePlaces places;
};

}  // namespace

TEST(SignedExport, EveryFileHandedOverIsSignedAndTheKeyStaysHome) {
    Workstation w;
    const QTemporaryDir& root = w.root;
    const GeneratedKeys& organisation = w.organisation;
    ExchangePlaces& places = w.places;
    // Even a key kept in the database folder never travels.
    QFile::copy(organisation.privatePath, QDir(places.database.folder()).filePath(kPrivateKeyName));
    places.signKey = QDir(places.database.folder()).filePath(kPrivateKeyName);
    TDM dm;
    dm.pointAt(DatabaseLocation(places.database.folder()));
    QDir().mkpath(root.filePath(QStringLiteral("usb")));
    const QString medium =
        mediumFolder(root.filePath(QStringLiteral("usb")), MediumUse::ExportOrReturn);
    exportDataSet(dm, places, medium);

    const PublicKey key = PublicKey::load(organisation.publicPath);
    for (const QString& file : {QStringLiteral("Znachenie.DB"), QStringLiteral("SORG.DB"),
                                QStringLiteral("AllDataFiles/zelvan.sqlite")}) {
        SCOPED_TRACE(file.toStdString());
        const QString path = QDir(medium).filePath(file);
        EXPECT_NO_THROW(verifyFileSignature(path, path + kSignatureSuffix, key, file));
    }
    const QByteArray secret = read(organisation.privatePath);
    for (const auto& [file, bytes] : treeOf(root.filePath(QStringLiteral("usb"))).toStdMap()) {
        EXPECT_FALSE(file.endsWith(QStringLiteral(".key"))) << file.toStdString();
        EXPECT_FALSE(bytes.contains(secret.mid(28, 40))) << file.toStdString();
    }

    // A key that cannot be used stops the export before anything is written.
    QTemporaryDir second;
    places.signKey = keys().notAKey;
    QDir().mkpath(second.filePath(QStringLiteral("usb")));
    const QString elsewhere =
        mediumFolder(second.filePath(QStringLiteral("usb")), MediumUse::ExportOrReturn);
    EXPECT_THROW(exportDataSet(dm, places, elsewhere), ExchangeError);
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
}

// With the department's key configured, a returned data set is taken only signed: by the
// department, or with the organisation's own key, as its export signs. An unsigned or
// changed one, or one signed by a stranger, leaves the database folder as it was.
TEST(SignedReturn, ADataSetIsReturnedOnlySignedByTheDepartmentOrTheOrganisation) {
    Workstation w;
    const QTemporaryDir& root = w.root;
    const GeneratedKeys& organisation = w.organisation;
    ExchangePlaces& places = w.places;
    TDM dm;
    dm.pointAt(DatabaseLocation(places.database.folder()));
    dm.probe();
    QDir().mkpath(root.filePath(QStringLiteral("usb")));
    const QString medium =
        mediumFolder(root.filePath(QStringLiteral("usb")), MediumUse::ExportOrReturn);
    const QString onMedium = QDir(medium).filePath(QStringLiteral("AllDataFiles/zelvan.sqlite"));
    const auto formName = [&] {
        QSqlQuery q =
            dm.db().exec(QStringLiteral("select NAME_FORM from S_FORM where KOD_FORM = 101"));
        return q.next() ? q.value(0).toString() : QString();
    };
    // The data set as exported, and the same with form 101 renamed on the medium.
    exportDataSet(dm, places, medium);
    const QByteArray exported = read(onMedium);
    const QByteArray evil = [&] {
        {
            SqliteDatabase m(onMedium, SqliteDatabase::Mode::OpenExisting);
            m.exec(QStringLiteral(
                "update S_FORM set NAME_FORM = 'EVIL-RETURNED' where KOD_FORM = 101"));
            m.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        return read(onMedium);
    }();
    const PrivateKey byOrganisation = PrivateKey::load(organisation.privatePath);
    const PrivateKey byDepartment = PrivateKey::load(keys().department.privatePath);
    const PrivateKey byStranger = PrivateKey::load(keys().stranger.privatePath);
    struct Case {
        const char* what;
        QByteArray database;
        const PrivateKey* signer;  // none: no signature
        QString signKey;           // the organisation's key in the settings
        QString says;              // a piece of the refusal; empty: returned
    };
    const std::vector<Case> cases = {
        {"unsigned", evil, nullptr, organisation.privatePath,
         QStringLiteral("немає підпису \"zelvan.sqlite.sig\"")},
        {"changed after the organisation signed", evil, nullptr, organisation.privatePath,
         QStringLiteral("не відповідає файлу")},
        {"signed by a stranger", evil, &byStranger, organisation.privatePath,
         QStringLiteral("не відповідає файлу")},
        {"signed by the organisation, whose key is not set",
         exported,
         &byOrganisation,
         {},
         QStringLiteral("не відповідає файлу")},
        {"signed by the organisation", exported, &byOrganisation, organisation.privatePath, {}},
        {"signed by the department", exported, &byDepartment, {}, {}},
    };
    places.updatePubKey = keys().department.publicPath;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        places.signKey = c.signKey;
        QFile::remove(onMedium);
        QFile::remove(onMedium + kSignatureSuffix);
        write(onMedium, c.database);
        if (c.signer) signFile(onMedium, *c.signer);
        if (QString::fromUtf8(c.what).startsWith(QStringLiteral("changed"))) {
            // Signed as exported, then changed.
            write(onMedium, exported);
            signFile(onMedium, byOrganisation);
            QFile::remove(onMedium);
            write(onMedium, evil);
        }
        const auto before = treeOf(places.database.folder());
        try {
            returnDataSet(dm, places, medium, QDateTime(QDate(2026, 12, 11), QTime(10, 0)));
            EXPECT_TRUE(c.says.isEmpty()) << "returned";
        } catch (const ExchangeError& error) {
            EXPECT_FALSE(c.says.isEmpty()) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(c.says)) << error.message().toStdString();
            EXPECT_TRUE(error.message().endsWith(QStringLiteral("Нічого не змінено.")))
                << error.message().toStdString();
            EXPECT_EQ(differences(before, treeOf(places.database.folder())), "");
        }
        EXPECT_NE(formName(), QStringLiteral("EVIL-RETURNED"));
    }
    // Without the department's key, as before: an unsigned data set is returned.
    places.updatePubKey.clear();
    QFile::remove(onMedium);
    QFile::remove(onMedium + kSignatureSuffix);
    write(onMedium, evil);
    returnDataSet(dm, places, medium, QDateTime(QDate(2026, 12, 11), QTime(11, 0)));
    EXPECT_EQ(formName(), QStringLiteral("EVIL-RETURNED"));
}
