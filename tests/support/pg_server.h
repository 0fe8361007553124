#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>

namespace zelvan::test {

// A throwaway PostgreSQL cluster for a test or benchmark program: made by initdb in a temporary
// folder, its server listening on 127.0.0.1 at a free port with the user "zelvan" trusted, started
// at the first use and stopped with the program (the server dies with the program even
// when it is killed). The server refuses to run as root: under root it runs as the
// "postgres" account Debian's package makes.
class PgServer {
  public:
    // The one server of this test program, started at the first call.
    static PgServer& shared() {
        static PgServer server;
        return server;
    }

    bool running() const { return process_.state() == QProcess::Running && port_ > 0; }
    const QString& problem() const { return problem_; }
    int port() const { return port_; }
    // The folder of the server's programs (psql, createdb, …).
    const QString& bin() const { return bin_; }

    // A connection URI of a database of the cluster.
    QString uri(const QString& database) const {
        return QStringLiteral("postgresql://zelvan@127.0.0.1:%1/%2").arg(port_).arg(database);
    }

    // A new, empty database of its own for one test; its URI.
    QString freshDatabase() {
        static QAtomicInteger<int> counter;
        const QString name =
            QStringLiteral("t%1_%2").arg(::getpid()).arg(counter.fetchAndAddRelaxed(1));
        if (!run(bin_ + QStringLiteral("/createdb"),
                 {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                  QString::number(port_), QStringLiteral("-U"), QStringLiteral("zelvan"), name}))
            return {};
        return uri(name);
    }

    // Stops the server at once, its connections cut (a server gone mid-work: the fast
    // shutdown), or starts it again on its port.
    void stop() {
        if (process_.state() != QProcess::Running) return;
        ::kill(pid_t(process_.processId()), SIGINT);
        if (!process_.waitForFinished(20000)) process_.kill();
        process_.waitForFinished(5000);
    }
    bool restart() { return startServer(); }

    ~PgServer() { stop(); }

  private:
    PgServer() {
        bin_ = binFolder();
        if (bin_.isEmpty()) {
            problem_ = QStringLiteral("PostgreSQL's programs (initdb, postgres) are not installed");
            return;
        }
        data_ = folder_.filePath(QStringLiteral("data"));
        socket_ = folder_.filePath(QStringLiteral("socket"));
        QDir().mkpath(socket_);
        if (::geteuid() == 0) {
            const passwd* account = ::getpwnam("postgres");
            if (!account) {
                problem_ = QStringLiteral("no \"postgres\" account to run the server as");
                return;
            }
            uid_ = account->pw_uid;
            gid_ = account->pw_gid;
            for (const QString& path : {folder_.path(), socket_})
                if (::chown(QFile::encodeName(path).constData(), uid_, gid_) != 0) {
                    problem_ = QStringLiteral("cannot hand %1 to the postgres account").arg(path);
                    return;
                }
        }
        if (!run(bin_ + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), data_, QStringLiteral("-U"), QStringLiteral("zelvan"),
                  QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
                 true))
            return;
        startServer();
    }

    static QString binFolder() {
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
            if (QFile::exists(bin + QStringLiteral("/postgres"))) return bin;
        }
        return {};
    }

    static int freePort() {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
        return probe.serverPort();
    }

    // In the child before the program runs: the server's account under root, and death
    // with this test program (set after the account changes, which would clear it).
    void prepareChild(QProcess& process, bool asServerAccount) const {
        const uid_t uid = uid_;
        const gid_t gid = gid_;
        process.setChildProcessModifier([uid, gid, asServerAccount] {
            if (asServerAccount && ::geteuid() == 0) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                    ::_exit(126);
            }
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
    }

    bool run(const QString& program, const QStringList& args, bool asServerAccount = false) {
        QProcess process;
        prepareChild(process, asServerAccount);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            problem_ = QStringLiteral("%1 failed: %2")
                           .arg(program, QString::fromLocal8Bit(process.readAll()));
            std::fprintf(stderr, "%s\n", problem_.toLocal8Bit().constData());
            return false;
        }
        return true;
    }

    bool startServer() {
        if (port_ == 0) port_ = freePort();
        prepareChild(process_, true);
        process_.setStandardOutputFile(folder_.filePath(QStringLiteral("server.log")),
                                       QIODevice::Append);
        process_.setStandardErrorFile(folder_.filePath(QStringLiteral("server.log")),
                                      QIODevice::Append);
        process_.start(bin_ + QStringLiteral("/postgres"),
                       {QStringLiteral("-D"), data_, QStringLiteral("-p"), QString::number(port_),
                        QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1"),
                        QStringLiteral("-c"), QStringLiteral("unix_socket_directories=") + socket_,
                        QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
                        QStringLiteral("max_connections=60")});
        if (!process_.waitForStarted(20000)) {
            problem_ = QStringLiteral("the PostgreSQL server did not start");
            return false;
        }
        // Ready once it answers.
        for (int attempt = 0; attempt < 200; ++attempt) {
            QProcess ready;
            ready.start(bin_ + QStringLiteral("/pg_isready"),
                        {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                         QString::number(port_)});
            if (ready.waitForFinished(5000) && ready.exitCode() == 0) return true;
            if (process_.state() != QProcess::Running) break;
            QThread::msleep(100);
        }
        QFile log(folder_.filePath(QStringLiteral("server.log")));
        problem_ =
            QStringLiteral("the PostgreSQL server does not answer: ") +
            (log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString());
        return false;
    }

    QTemporaryDir folder_;
    QString bin_;
    QString data_;
    QString socket_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    int port_ = 0;
    QString problem_;
    QProcess process_;
};

}  // namespace zelvan::test
