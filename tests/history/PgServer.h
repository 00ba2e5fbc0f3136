// A throwaway PostgreSQL server for the history tests: a cluster made with initdb in a temporary folder,
// listening on 127.0.0.1 at a free port with password login, stopped and removed at the end. Run as root
// (as CI does), the server runs as the postgres user, which initdb requires.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

namespace velda::test {

class PgServer {
public:
    static constexpr const char *kUser = "velda";
    static constexpr const char *kPassword = "s3cret-pw";
    static constexpr const char *kDatabase = "velda_history";

    ~PgServer() { stop(); }

    /// Makes the cluster and starts it; an empty text on success, else what failed.
    QString start() {
        const QString bin = binFolder();
        if (!m_dir.isValid() || bin.isEmpty())
            return QStringLiteral("no temporary folder or no PostgreSQL server");
        QFile passwordFile(m_dir.filePath(QStringLiteral("pw")));
        if (!passwordFile.open(QIODevice::WriteOnly) || passwordFile.write(kPassword) < 0)
            return QStringLiteral("cannot write the password file");
        passwordFile.close();
        if (getuid() == 0) {
            const passwd *postgres = getpwnam("postgres");
            m_runAs = QStringLiteral("postgres");
            for (const QString &path : {m_dir.path(), passwordFile.fileName()})
                if (postgres == nullptr ||
                    ::chown(QFile::encodeName(path).constData(), postgres->pw_uid, postgres->pw_gid) != 0)
                    return QStringLiteral("cannot hand %1 to the postgres user").arg(path);
        }
        QString out;
        if (!run(bin + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), QLatin1String(kUser),
                  QStringLiteral("--auth=scram-sha-256"),
                  QStringLiteral("--pwfile=") + passwordFile.fileName(), QStringLiteral("-E"),
                  QStringLiteral("UTF8"), QStringLiteral("--no-sync")},
                 &out))
            return QStringLiteral("initdb failed: ") + out;
        // A port taken by another program fails the start; the next one is tried.
        for (int attempt = 0; attempt < 20 && !m_running; ++attempt) {
            m_port = 20000 + static_cast<int>((getpid() * 7 + attempt * 131) % 30000);
            launch();
        }
        if (!m_running) return QStringLiteral("the server did not start: ") + log();
        if (!run(bin + QStringLiteral("/createdb"),
                 {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                  QString::number(m_port), QStringLiteral("-U"), QLatin1String(kUser),
                  QLatin1String(kDatabase)},
                 &out))
            return QStringLiteral("createdb failed: ") + out;
        return {};
    }

    /// Stops the server at once, as a crash or a pulled cable would.
    void stop() {
        if (!m_running) return;
        QString out;
        (void)run(binFolder() + QStringLiteral("/pg_ctl"),
                  {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"), QStringLiteral("immediate"),
                   QStringLiteral("-w"), QStringLiteral("stop")},
                  &out);
        m_running = false;
    }

    /// Starts the stopped server again on its port.
    bool restart() { return launch(); }

    [[nodiscard]] int port() const { return m_port; }

    /// postgresql://velda:PASSWORD@127.0.0.1:PORT/DATABASE
    [[nodiscard]] QString uri(const QString &password = QLatin1String(kPassword),
                              const QString &database = QLatin1String(kDatabase)) const {
        return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4")
            .arg(QLatin1String(kUser), password)
            .arg(m_port)
            .arg(database);
    }

private:
    static QString binFolder() {
        const QStringList versions =
            QDir(QStringLiteral("/usr/lib/postgresql"))
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
        for (const QString &version : versions) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
            if (QFile::exists(bin + QStringLiteral("/initdb"))) return bin;
        }
        return {};
    }

    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }

    QString log() const {
        QFile file(m_dir.filePath(QStringLiteral("server.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(2000)) : QString();
    }

    bool launch() {
        QString out;
        m_running =
            run(binFolder() + QStringLiteral("/pg_ctl"),
                {QStringLiteral("-D"), dataDir(), QStringLiteral("-l"),
                 m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-w"), QStringLiteral("-o"),
                 QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -k %2 -c fsync=off")
                     .arg(m_port)
                     .arg(m_dir.path()),
                 QStringLiteral("start")},
                &out);
        return m_running;
    }

    bool run(const QString &program, const QStringList &arguments, QString *output) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), QLatin1String(kPassword));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (m_runAs.isEmpty()) {
            process.start(program, arguments);
        } else {
            process.start(QStringLiteral("runuser"),
                          QStringList{QStringLiteral("-u"), m_runAs, QStringLiteral("--"), program} +
                              arguments);
        }
        const bool finished = process.waitForFinished(120000);
        *output = QString::fromUtf8(process.readAll());
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/velda9-pg-XXXXXX")};
    QString m_runAs;
    int m_port = 0;
    bool m_running = false;
};

} // namespace velda::test
