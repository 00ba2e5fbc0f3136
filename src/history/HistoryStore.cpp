// The history store over Qt SQL: schema and migrations, adding downloads in one transaction, the
// instrument and download lists, forgetting, and a range of readings as a table.
#include "history/HistoryStore.h"

#include "archive/ArchiveDownload.h"
#include "archive/ArchiveRecord.h"
#include "archive/MergeProjects.h"
#include "base/Cp1251.h"
#include "base/LittleEndian.h"
#include "base/SystemFormats.h"
#include "base/TableColumns.h"
#include "base/TableHeader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <span>
#include <tuple>

namespace velda {

namespace {

/// The schema this program writes. A history of a higher version is refused, a lower one migrated.
constexpr int kSchemaVersion = 1;

/// Rows staged per INSERT statement: few round trips to a server, far below every parameter limit.
constexpr std::size_t kStageChunk = 256;

/// Statements that bring a history from the version before to `version`. "%ID%", "%BIG%" and "%BLOB%"
/// stand for the key, 64-bit integer and byte column types of the database.
struct Migration {
    int version;
    std::vector<const char *> statements;
};

const std::vector<Migration> &Migrations() {
    static const std::vector<Migration> migrations{
        {1,
         {
             "CREATE TABLE history_schema (version INTEGER NOT NULL)",
             "INSERT INTO history_schema (version) VALUES (0)",
             "CREATE TABLE instruments (id %ID%, name TEXT NOT NULL UNIQUE)",
             "CREATE TABLE downloads (id %ID%, uid TEXT NOT NULL UNIQUE,"
             " instrument_id %BIG% NOT NULL REFERENCES instruments(id), read_at TEXT NOT NULL,"
             " firmware_date TEXT NOT NULL, archive_format INTEGER NOT NULL, record_count %BIG% NOT NULL,"
             " source TEXT NOT NULL, pushed INTEGER NOT NULL DEFAULT 0)",
             "CREATE TABLE readings (id %ID%, instrument_id %BIG% NOT NULL REFERENCES instruments(id),"
             " at_s %BIG% NOT NULL, format INTEGER NOT NULL, bytes %BLOB% NOT NULL,"
             " UNIQUE (instrument_id, at_s, format, bytes))",
             "CREATE INDEX readings_at ON readings (at_s)",
             "CREATE TABLE download_readings (download_id %BIG% NOT NULL REFERENCES downloads(id),"
             " reading_id %BIG% NOT NULL REFERENCES readings(id), PRIMARY KEY (download_id, reading_id))",
             "CREATE INDEX download_readings_reading ON download_readings (reading_id)",
         }},
    };
    return migrations;
}

std::atomic<int> ConnectionCounter{0};

QString isoUtc(const QDateTime &time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime fromIsoUtc(const QString &text) {
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    time.setTimeSpec(Qt::UTC);
    return time;
}

/// Seconds of a record or row time, the clock's reading taken as UTC so that no zone shifts it.
qint64 clockSeconds(const QDate &date, const QTime &time) {
    if (!date.isValid() || !time.isValid()) return kUndatedSeconds;
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

QDateTime secondsToClock(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

/// The cells of an encoded row (column 1 on); nullopt when the bytes are not a row.
std::optional<std::vector<std::string_view>> decodeRow(const QByteArray &bytes) {
    std::vector<std::string_view> cells;
    if (bytes.size() < 2) return std::nullopt;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const std::size_t count = static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8;
    std::size_t at = 2;
    const auto size = static_cast<std::size_t>(bytes.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (size - at < 4) return std::nullopt;
        const std::size_t length = le::U32(bytes.constData() + at);
        at += 4;
        if (size - at < length) return std::nullopt;
        cells.emplace_back(bytes.constData() + at, length);
        at += length;
    }
    return cells;
}

qint64 readingSeconds(int format, const QByteArray &bytes) {
    if (format == kImportedRows) {
        const auto cells = decodeRow(bytes);
        const auto cellAt = [&cells](int col) {
            const auto index = static_cast<std::size_t>(col - 1);
            return cells && index < cells->size() ? FromCp1251((*cells)[index]) : QString();
        };
        const auto date = ParseDateCell(cellAt(column::kDate), CurrentFormats());
        const auto time = ParseTimeCell(cellAt(column::kTime), CurrentFormats());
        return date && time ? clockSeconds(*date, *time) : kUndatedSeconds;
    }
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const ArchiveRecord record =
        DecodeRecord(format, std::span<const std::uint8_t>(data, static_cast<std::size_t>(bytes.size())));
    return clockSeconds(QDate(2000 + record.Year, record.Month, record.Day),
                        QTime(record.Hour, record.Minute, record.Second));
}

/// An empty text that binds as '' rather than NULL.
QString notNull(const QString &text) {
    return text.isNull() ? QStringLiteral("") : text;
}

HistoryError error(HistoryError::Kind kind, const QString &message) {
    return HistoryError{kind, message};
}

} // namespace

// ---- Locations ------------------------------------------------------------------------------------

QString HistoryLocation::displayName() const {
    if (kind == Kind::SQLite) return path;
    QString name = QStringLiteral("postgresql://");
    if (!user.isEmpty()) name += user + QLatin1Char('@');
    name += host.isEmpty() ? QStringLiteral("localhost") : host;
    if (port > 0) name += QLatin1Char(':') + QString::number(port);
    return name + QLatin1Char('/') + database;
}

HistoryResult<HistoryLocation> ParseHistoryLocation(const QString &text) {
    HistoryLocation location;
    const bool server = text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
                        text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
    if (!server) {
        if (text.isEmpty())
            return error(HistoryError::Kind::BadLocation, QStringLiteral("no history file named"));
        location.path = QFileInfo(text).absoluteFilePath();
        return location;
    }
    const QUrl url(text, QUrl::StrictMode);
    // The message never repeats the text: it may hold a password.
    const QString bad = QStringLiteral("the history server address is not of the form "
                                       "postgresql://user[:password]@host[:port]/database");
    if (!url.isValid()) return error(HistoryError::Kind::BadLocation, bad);
    location.kind = HistoryLocation::Kind::PostgreSQL;
    location.host = url.host();
    location.port = url.port(-1);
    location.user = url.userName(QUrl::FullyDecoded);
    location.password = url.password(QUrl::FullyDecoded);
    location.database = url.path(QUrl::FullyDecoded).mid(1);
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("host")))
        location.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    if (location.database.isEmpty() || location.database.contains(QLatin1Char('/')))
        return error(HistoryError::Kind::BadLocation, bad);
    return location;
}

QString DefaultHistoryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/velda9/history.sqlite");
}

QByteArray EncodeRow(const ArchiveTable &table, int row) {
    QByteArray bytes;
    const int count = std::max(0, table.colCount() - 1);
    bytes.append(static_cast<char>(count & 0xFF));
    bytes.append(static_cast<char>((count >> 8) & 0xFF));
    for (int col = 1; col <= count; ++col) {
        const std::string_view cell = table.cellBytes(col, row);
        const auto length = static_cast<std::uint32_t>(cell.size());
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(static_cast<char>((length >> shift) & 0xFF));
        bytes.append(cell.data(), static_cast<qsizetype>(cell.size()));
    }
    return bytes;
}

// ---- Connection -----------------------------------------------------------------------------------

namespace {

/// A reading of a download about to be added to SQLite.
struct LocalReading {
    qint64 seconds = 0;
    const QByteArray *bytes = nullptr;
};

/// The readings of `download` by time and bytes: the order a server stores them in, so that readings of
/// one time read back in the same order from either store.
std::vector<LocalReading> sortedReadings(const HistoryDownload &download) {
    std::vector<LocalReading> readings;
    readings.reserve(download.readings.size());
    for (const QByteArray &bytes : download.readings)
        readings.push_back({readingSeconds(download.archiveFormat, bytes), &bytes});
    std::sort(readings.begin(), readings.end(), [](const LocalReading &a, const LocalReading &b) {
        return std::tie(a.seconds, *a.bytes) < std::tie(b.seconds, *b.bytes);
    });
    return readings;
}

/// The download being added to SQLite, read by its statements as the table "history_readings" straight
/// from memory: filling a staging table row by row would cost more than storing the readings.
struct StagedReadings {
    int format = 0;
    std::vector<LocalReading> readings;
};

struct ReadingsTable {
    sqlite3_vtab base{}; // first: SQLite hands this back as the table
    const StagedReadings *staged = nullptr;
};

struct ReadingsCursor {
    sqlite3_vtab_cursor base{}; // first: SQLite hands this back as the cursor
    std::size_t row = 0;
};

const StagedReadings &stagedOf(sqlite3_vtab_cursor *cursor) {
    return *reinterpret_cast<ReadingsTable *>(cursor->pVtab)->staged;
}

int readingsConnect(sqlite3 *db, void *staged, int, const char *const *, sqlite3_vtab **table, char **) {
    if (const int declared =
            sqlite3_declare_vtab(db, "CREATE TABLE x (at_s INTEGER, format INTEGER, bytes BLOB)");
        declared != SQLITE_OK)
        return declared;
    auto *created = new ReadingsTable;
    created->staged = static_cast<const StagedReadings *>(staged);
    *table = &created->base;
    return SQLITE_OK;
}

int readingsDisconnect(sqlite3_vtab *table) {
    delete reinterpret_cast<ReadingsTable *>(table);
    return SQLITE_OK;
}

int readingsBestIndex(sqlite3_vtab *table, sqlite3_index_info *info) {
    const auto rows = reinterpret_cast<ReadingsTable *>(table)->staged->readings.size();
    info->estimatedRows = static_cast<sqlite3_int64>(std::max<std::size_t>(rows, 1));
    info->estimatedCost = static_cast<double>(std::max<std::size_t>(rows, 1));
    // The rows come in the order they are to be stored in.
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == -1 && info->aOrderBy[0].desc == 0)
        info->orderByConsumed = 1;
    return SQLITE_OK;
}

int readingsOpen(sqlite3_vtab *, sqlite3_vtab_cursor **cursor) {
    *cursor = &(new ReadingsCursor)->base;
    return SQLITE_OK;
}

int readingsClose(sqlite3_vtab_cursor *cursor) {
    delete reinterpret_cast<ReadingsCursor *>(cursor);
    return SQLITE_OK;
}

int readingsFilter(sqlite3_vtab_cursor *cursor, int, const char *, int, sqlite3_value **) {
    reinterpret_cast<ReadingsCursor *>(cursor)->row = 0;
    return SQLITE_OK;
}

int readingsNext(sqlite3_vtab_cursor *cursor) {
    ++reinterpret_cast<ReadingsCursor *>(cursor)->row;
    return SQLITE_OK;
}

int readingsEof(sqlite3_vtab_cursor *cursor) {
    return reinterpret_cast<ReadingsCursor *>(cursor)->row >= stagedOf(cursor).readings.size() ? 1 : 0;
}

int readingsColumn(sqlite3_vtab_cursor *cursor, sqlite3_context *context, int column) {
    const StagedReadings &staged = stagedOf(cursor);
    const LocalReading &reading = staged.readings[reinterpret_cast<ReadingsCursor *>(cursor)->row];
    if (column == 0)
        sqlite3_result_int64(context, reading.seconds);
    else if (column == 1)
        sqlite3_result_int(context, staged.format);
    else
        sqlite3_result_blob(context, reading.bytes->constData(), static_cast<int>(reading.bytes->size()),
                            SQLITE_STATIC);
    return SQLITE_OK;
}

int readingsRowid(sqlite3_vtab_cursor *cursor, sqlite3_int64 *rowid) {
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<ReadingsCursor *>(cursor)->row);
    return SQLITE_OK;
}

/// A read-only table that exists only under its module's name.
const sqlite3_module &ReadingsModule() {
    static const sqlite3_module module = [] {
        sqlite3_module m{};
        m.xConnect = readingsConnect;
        m.xBestIndex = readingsBestIndex;
        m.xDisconnect = readingsDisconnect;
        m.xOpen = readingsOpen;
        m.xClose = readingsClose;
        m.xFilter = readingsFilter;
        m.xNext = readingsNext;
        m.xEof = readingsEof;
        m.xColumn = readingsColumn;
        m.xRowid = readingsRowid;
        return m;
    }();
    return module;
}

} // namespace

struct HistoryStore::Connection {
    QString name;
    QSqlDatabase db;
    bool server = false;
    QString problem; ///< the last failed statement's error
    /// The readings an SQLite add stores, while it runs.
    StagedReadings staged;

    ~Connection() {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    QString typed(const char *statement) const {
        QString text = QString::fromLatin1(statement);
        text.replace(QLatin1String("%ID%"), server ? QLatin1String("BIGSERIAL PRIMARY KEY")
                                                   : QLatin1String("INTEGER PRIMARY KEY AUTOINCREMENT"));
        text.replace(QLatin1String("%BIG%"), server ? QLatin1String("BIGINT") : QLatin1String("INTEGER"));
        text.replace(QLatin1String("%BLOB%"), server ? QLatin1String("BYTEA") : QLatin1String("BLOB"));
        return text;
    }

    /// Runs `sql` with `values` bound in order; nullopt (and `problem` set) when it fails.
    std::optional<QSqlQuery> run(const QString &sql, const QVariantList &values = {}) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // A server prepares only queries and changes of rows; other statements run as they are.
        if (values.isEmpty()) {
            if (query.exec(sql)) return query;
            problem = query.lastError().text();
            return std::nullopt;
        }
        if (!query.prepare(sql)) {
            problem = query.lastError().text();
            return std::nullopt;
        }
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec()) {
            problem = query.lastError().text();
            return std::nullopt;
        }
        return query;
    }

    /// The first column of the first row of `sql`; nullopt when it fails or returns no row.
    std::optional<QVariant> scalar(const QString &sql, const QVariantList &values = {}) {
        auto query = run(sql, values);
        if (!query || !query->next()) return std::nullopt;
        return query->value(0);
    }

    /// The table an add reads the download's readings from: a server's staging table, or for SQLite the
    /// download itself.
    [[nodiscard]] QLatin1String staging() const {
        return server ? QLatin1String("history_stage") : QLatin1String("history_readings");
    }

    bool begin() {
        // An SQLite writer takes the write lock at once, so two processes never both read and then both
        // wait to write; the busy timeout lets the second wait for the first.
        QSqlQuery query(db);
        if (query.exec(server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) return true;
        problem = query.lastError().text();
        return false;
    }
    bool commit() {
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("COMMIT"))) return true;
        problem = query.lastError().text();
        rollback();
        return false;
    }
    void rollback() {
        QSqlQuery query(db);
        (void)query.exec(QStringLiteral("ROLLBACK"));
    }
};

namespace {

/// A transaction rolled back unless committed.
class Transaction {
public:
    explicit Transaction(std::function<void()> rollback) : m_rollback(std::move(rollback)) {}
    ~Transaction() {
        if (m_open) m_rollback();
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void done() { m_open = false; }

private:
    bool m_open = true;
    std::function<void()> m_rollback;
};

} // namespace

// ---- Opening --------------------------------------------------------------------------------------

HistoryStore::HistoryStore(HistoryLocation location, std::unique_ptr<Connection> connection)
    : m_location(std::move(location)), m_db(std::move(connection)) {}

HistoryStore::~HistoryStore() = default;

HistoryResult<std::unique_ptr<HistoryStore>> HistoryStore::open(const HistoryLocation &location) {
    const QString where = location.displayName();
    const auto failed = [&where](HistoryError::Kind kind, const QString &reason) {
        return error(kind, QStringLiteral("history %1: %2").arg(where, reason));
    };
    const bool server = location.kind == HistoryLocation::Kind::PostgreSQL;
    if (!server) {
        const QFileInfo file(location.path);
        if (file.isDir()) return failed(HistoryError::Kind::NotAHistory, QStringLiteral("is a folder"));
        if (file.exists()) {
            QFile probe(location.path);
            if (!probe.open(QIODevice::ReadOnly))
                return failed(HistoryError::Kind::OpenFailed, QStringLiteral("cannot be read"));
            const QByteArray head = probe.read(16);
            if (!head.isEmpty() && head != QByteArray("SQLite format 3\0", 16))
                return failed(HistoryError::Kind::NotAHistory,
                              QStringLiteral("is not a history (not an SQLite database); left untouched"));
        } else if (!QDir().mkpath(file.absolutePath()) || !QFileInfo(file.absolutePath()).isWritable()) {
            return failed(
                HistoryError::Kind::OpenFailed,
                QStringLiteral("the folder %1 cannot be created or written").arg(file.absolutePath()));
        }
    }

    auto connection = std::make_unique<Connection>();
    connection->name = QStringLiteral("velda9-history-%1").arg(ConnectionCounter.fetch_add(1));
    connection->server = server;
    const QString driver = server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver))
        return failed(HistoryError::Kind::OpenFailed,
                      QStringLiteral("the Qt SQL driver %1 is not installed").arg(driver));
    connection->db = QSqlDatabase::addDatabase(driver, connection->name);
    QSqlDatabase &db = connection->db;
    if (server) {
        if (!location.host.isEmpty()) db.setHostName(location.host);
        if (location.port > 0) db.setPort(location.port);
        if (!location.user.isEmpty()) db.setUserName(location.user);
        if (!location.password.isEmpty()) db.setPassword(location.password);
        db.setDatabaseName(location.database);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    } else {
        db.setDatabaseName(location.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    }
    if (!db.open()) return failed(HistoryError::Kind::OpenFailed, db.lastError().text().trimmed());

    Connection &c = *connection;
    // A file of another program is refused before anything (the journal mode included) is written to it.
    const QStringList existing = db.tables(QSql::Tables);
    if (!server && existing.isEmpty() && QFileInfo(location.path).size() > 0 &&
        !c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")))
        return failed(HistoryError::Kind::NotAHistory,
                      QStringLiteral("cannot be used (%1); left untouched").arg(c.problem.trimmed()));
    if (!existing.isEmpty() && !existing.contains(QStringLiteral("history_schema")))
        return failed(HistoryError::Kind::NotAHistory,
                      QStringLiteral("holds tables of another program, not a history; left untouched"));
    const auto newer = [&failed](int version) {
        return failed(HistoryError::Kind::NewerSchema,
                      QStringLiteral("was written by a newer version of the program (schema %1, this program "
                                     "knows %2); left untouched")
                          .arg(version)
                          .arg(kSchemaVersion));
    };
    if (existing.contains(QStringLiteral("history_schema"))) {
        const auto stored = c.scalar(QStringLiteral("SELECT version FROM history_schema"));
        if (stored && stored->toInt() > kSchemaVersion) return newer(stored->toInt());
    }
    if (!server) {
        const auto mode = c.scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
        if (!mode)
            return failed(HistoryError::Kind::NotAHistory,
                          QStringLiteral("cannot be used (%1); left untouched").arg(c.problem.trimmed()));
        if (mode->toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return failed(HistoryError::Kind::OpenFailed, QStringLiteral("cannot be written"));
        (void)c.run(QStringLiteral("PRAGMA foreign_keys=ON"));
        // Each commit syncs the journal: a download reported as stored is still there after a power loss,
        // not only after the program is killed.
        (void)c.run(QStringLiteral("PRAGMA synchronous=FULL"));
        const QVariant handle = db.driver()->handle();
        sqlite3 *lite = qstrcmp(handle.typeName(), "sqlite3*") == 0
                            ? *static_cast<sqlite3 *const *>(handle.constData())
                            : nullptr;
        if (lite == nullptr || sqlite3_create_module_v2(lite, "history_readings", &ReadingsModule(),
                                                        &c.staged, nullptr) != SQLITE_OK)
            return failed(HistoryError::Kind::OpenFailed,
                          QStringLiteral("the Qt SQL driver gives no usable SQLite connection"));
    }

    // The schema is checked and brought up to date inside one transaction, so two programs opening a new
    // history at once create it once.
    if (!c.begin()) return failed(HistoryError::Kind::OpenFailed, c.problem.trimmed());
    Transaction transaction([&c] { c.rollback(); });
    if (server && !c.run(QStringLiteral("SELECT pg_advisory_xact_lock(5873019)")))
        return failed(HistoryError::Kind::OpenFailed, c.problem.trimmed());
    const QStringList tables = db.tables(QSql::Tables);
    int version = 0;
    if (tables.contains(QStringLiteral("history_schema"))) {
        const auto stored = c.scalar(QStringLiteral("SELECT version FROM history_schema"));
        if (!stored)
            return failed(
                HistoryError::Kind::NotAHistory,
                QStringLiteral("its schema cannot be read (%1); left untouched").arg(c.problem.trimmed()));
        version = stored->toInt();
        if (version > kSchemaVersion) return newer(version);
    } else if (!tables.isEmpty()) {
        return failed(HistoryError::Kind::NotAHistory,
                      QStringLiteral("holds tables of another program, not a history; left untouched"));
    }
    for (const Migration &migration : Migrations()) {
        if (migration.version <= version) continue;
        for (const char *statement : migration.statements) {
            if (!c.run(c.typed(statement)))
                return failed(HistoryError::Kind::WriteFailed, c.problem.trimmed());
        }
        if (!c.run(QStringLiteral("UPDATE history_schema SET version = ?"), {migration.version}))
            return failed(HistoryError::Kind::WriteFailed, c.problem.trimmed());
    }
    if (!c.commit()) return failed(HistoryError::Kind::WriteFailed, c.problem.trimmed());
    transaction.done();

    if (server && !c.run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS history_stage (at_s BIGINT, format "
                                        "INTEGER, bytes BYTEA) ON COMMIT DELETE ROWS")))
        return failed(HistoryError::Kind::OpenFailed, c.problem.trimmed());
    return std::unique_ptr<HistoryStore>(new HistoryStore(location, std::move(connection)));
}

// ---- Adding ---------------------------------------------------------------------------------------

namespace {

/// The readings of a download as staged rows: time, format, bytes.
QVariantList stagedValues(const HistoryDownload &download, std::size_t first, std::size_t count) {
    QVariantList values;
    values.reserve(static_cast<qsizetype>(count * 3));
    for (std::size_t i = first; i < first + count; ++i) {
        const QByteArray &bytes = download.readings[i];
        values << QVariant::fromValue(readingSeconds(download.archiveFormat, bytes)) << download.archiveFormat
               << bytes;
    }
    return values;
}

QString stageStatement(std::size_t rows) {
    QString sql = QStringLiteral("INSERT INTO history_stage (at_s, format, bytes) VALUES ");
    for (std::size_t i = 0; i < rows; ++i)
        sql += i == 0 ? QStringLiteral("(?,?,?)") : QStringLiteral(",(?,?,?)");
    return sql;
}

} // namespace

bool HistoryStore::stage(Connection &c, const HistoryDownload &download) {
    if (!c.run(QStringLiteral("DELETE FROM history_stage"))) return false;
    // One statement prepared once, run for each full chunk of rows.
    constexpr std::size_t chunk = kStageChunk;
    QSqlQuery full(c.db);
    if (!full.prepare(stageStatement(chunk))) {
        c.problem = full.lastError().text();
        return false;
    }
    for (std::size_t first = 0; first < download.readings.size(); first += chunk) {
        const std::size_t rows = std::min(chunk, download.readings.size() - first);
        const QVariantList values = stagedValues(download, first, rows);
        if (rows < chunk) {
            if (!c.run(stageStatement(rows), values)) return false;
            continue;
        }
        for (qsizetype i = 0; i < values.size(); ++i)
            full.bindValue(static_cast<int>(i), values.at(i));
        if (!full.exec()) {
            c.problem = full.lastError().text();
            return false;
        }
    }
    return true;
}

HistoryResult<AddedDownload> HistoryStore::add(HistoryDownload download, const QString &instrument) {
    if (download.uid.isEmpty()) download.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!download.readAt.isValid()) download.readAt = QDateTime::currentDateTimeUtc();
    // A server may end one of two transactions that insert the same readings in a deadlock; the second
    // attempt then finds the readings stored.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        auto added = addOnce(download, instrument);
        if (added.ok() || !m_db->server || attempt == kAttempts ||
            added.error().kind != HistoryError::Kind::WriteFailed)
            return added;
    }
}

HistoryResult<AddedDownload> HistoryStore::addOnce(const HistoryDownload &download,
                                                   const QString &instrument) {
    Connection &c = *m_db;
    const auto failed = [this, &c] {
        return error(HistoryError::Kind::WriteFailed,
                     QStringLiteral("history %1: the download was not stored (%2)")
                         .arg(m_location.displayName(), c.problem.trimmed()));
    };
    if (!c.begin()) return failed();
    Transaction transaction([&c] { c.rollback(); });
    // SQLite reads the download in the order its readings are stored; a server sorts them as it stores them.
    if (c.server && !stage(c, download)) return failed();
    c.staged = {download.archiveFormat, c.server ? std::vector<LocalReading>{} : sortedReadings(download)};
    const auto unstage = qScopeGuard([&c] { c.staged.readings.clear(); });

    AddedDownload added;
    added.instrument = instrument;
    if (added.instrument.isEmpty()) {
        const auto overlap = c.scalar(QStringLiteral("SELECT i.name FROM %1 s JOIN readings r ON r.at_s = "
                                                     "s.at_s AND r.format = s.format AND r.bytes "
                                                     "= s.bytes JOIN instruments i ON i.id = r.instrument_id "
                                                     "GROUP BY i.name ORDER BY COUNT(*) DESC, "
                                                     "i.name LIMIT 1")
                                          .arg(c.staging()));
        added.instrument = overlap ? overlap->toString() : Pick(TxtDefaultInstrument);
    }
    if (!c.run(QStringLiteral("INSERT INTO instruments (name) VALUES (?) ON CONFLICT DO NOTHING"),
               {added.instrument}))
        return failed();
    const auto instrumentId =
        c.scalar(QStringLiteral("SELECT id FROM instruments WHERE name = ?"), {added.instrument});
    if (!instrumentId) return failed();

    auto inserted = c.run(QStringLiteral("INSERT INTO downloads (uid, instrument_id, read_at, firmware_date, "
                                         "archive_format, record_count, source) VALUES (?, ?, ?, ?, ?, ?, ?) "
                                         "ON CONFLICT DO NOTHING"),
                          {download.uid, *instrumentId, isoUtc(download.readAt),
                           notNull(download.firmwareDate), download.archiveFormat,
                           QVariant::fromValue(qint64(download.readings.size())), notNull(download.source)});
    if (!inserted) return failed();
    added.alreadyStored = inserted->numRowsAffected() == 0;
    auto downloadRow = c.run(
        QStringLiteral("SELECT d.id, i.name FROM downloads d JOIN instruments i ON i.id = d.instrument_id "
                       "WHERE d.uid = ?"),
        {download.uid});
    if (!downloadRow) return failed();
    QSqlQuery &row = *downloadRow;
    if (!row.next()) return failed();
    added.downloadId = row.value(0).toLongLong();
    if (added.alreadyStored) {
        added.instrument = row.value(1).toString();
        if (!c.commit()) return failed();
        transaction.done();
        return added;
    }

    // The readings stored before: an SQLite writer holds the file alone, so every reading its insert adds
    // gets a higher id than these.
    std::optional<QVariant> storedBefore;
    if (!c.server && !(storedBefore = c.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM readings"))))
        return failed();
    // Sorted, so that two server transactions adding the same readings take their locks in one order, and
    // readings of one time get their ids (their order when read back) in the same order in either store.
    const auto readings =
        c.run(QStringLiteral("INSERT INTO readings (instrument_id, at_s, format, bytes) "
                             "SELECT CAST(? AS BIGINT), at_s, format, bytes FROM %1 WHERE true "
                             "ORDER BY %2 ON CONFLICT DO NOTHING")
                  .arg(c.staging(), c.server ? QLatin1String("at_s, format, bytes") : QLatin1String("rowid")),
              {*instrumentId});
    if (!readings) return failed();
    added.newReadings = readings->numRowsAffected();
    // A download whose readings were all new holds exactly the readings just added; otherwise each
    // reading is looked up again.
    if (storedBefore && added.newReadings == static_cast<qint64>(download.readings.size())) {
        if (!c.run(QStringLiteral("INSERT INTO download_readings (download_id, reading_id) SELECT ?, id FROM "
                                  "readings WHERE id > ?"),
                   {added.downloadId, *storedBefore}) ||
            !c.commit())
            return failed();
        transaction.done();
        return added;
    }
    if (!c.run(
            QStringLiteral("INSERT INTO download_readings (download_id, reading_id) SELECT DISTINCT CAST(? "
                           "AS BIGINT), r.id "
                           "FROM %1 s JOIN readings r ON r.instrument_id = ? AND r.at_s = s.at_s "
                           "AND r.format = s.format AND r.bytes = s.bytes WHERE true ON CONFLICT DO NOTHING")
                .arg(c.staging()),
            {added.downloadId, *instrumentId}))
        return failed();
    if (!c.commit()) return failed();
    transaction.done();
    return added;
}

// ---- Reading --------------------------------------------------------------------------------------

HistoryResult<qint64> HistoryStore::instrumentId(const QString &name) {
    auto query = m_db->run(QStringLiteral("SELECT id FROM instruments WHERE name = ?"), {name});
    if (!query)
        return error(HistoryError::Kind::ReadFailed,
                     QStringLiteral("history %1: %2").arg(m_location.displayName(), m_db->problem.trimmed()));
    if (!query->next())
        return error(
            HistoryError::Kind::NotFound,
            QStringLiteral("history %1: no instrument named \"%2\"").arg(m_location.displayName(), name));
    return query->value(0).toLongLong();
}

HistoryResult<std::vector<InstrumentSummary>> HistoryStore::instruments() {
    auto query = m_db->run(
        QStringLiteral("SELECT i.id, i.name, COUNT(r.id), MIN(CASE WHEN r.at_s < ? THEN r.at_s END), "
                       "MAX(CASE WHEN r.at_s < ? THEN r.at_s END), "
                       "(SELECT COUNT(*) FROM downloads d WHERE d.instrument_id = i.id), "
                       "(SELECT MAX(read_at) FROM downloads d WHERE d.instrument_id = i.id) "
                       "FROM instruments i LEFT JOIN readings r ON r.instrument_id = i.id "
                       "GROUP BY i.id, i.name ORDER BY i.name"),
        {QVariant::fromValue(kUndatedSeconds), QVariant::fromValue(kUndatedSeconds)});
    if (!query)
        return error(HistoryError::Kind::ReadFailed,
                     QStringLiteral("history %1: %2").arg(m_location.displayName(), m_db->problem.trimmed()));
    std::vector<InstrumentSummary> list;
    while (query->next()) {
        InstrumentSummary item;
        item.id = query->value(0).toLongLong();
        item.name = query->value(1).toString();
        item.readings = query->value(2).toLongLong();
        if (!query->value(3).isNull()) item.firstReading = secondsToClock(query->value(3).toLongLong());
        if (!query->value(4).isNull()) item.lastReading = secondsToClock(query->value(4).toLongLong());
        item.downloads = query->value(5).toLongLong();
        if (!query->value(6).isNull()) item.lastDownload = fromIsoUtc(query->value(6).toString());
        list.push_back(item);
    }
    return list;
}

HistoryResult<std::vector<DownloadSummary>> HistoryStore::downloads(const QString &instrument) {
    const auto id = instrumentId(instrument);
    if (!id.ok()) return id.error();
    auto query =
        m_db->run(QStringLiteral("SELECT id, uid, read_at, firmware_date, archive_format, record_count, "
                                 "source, pushed FROM downloads WHERE instrument_id = ? ORDER BY id"),
                  {id.value()});
    if (!query)
        return error(HistoryError::Kind::ReadFailed,
                     QStringLiteral("history %1: %2").arg(m_location.displayName(), m_db->problem.trimmed()));
    std::vector<DownloadSummary> list;
    while (query->next()) {
        DownloadSummary item;
        item.id = query->value(0).toLongLong();
        item.uid = query->value(1).toString();
        item.readAt = fromIsoUtc(query->value(2).toString());
        item.firmwareDate = query->value(3).toString();
        item.archiveFormat = query->value(4).toInt();
        item.records = query->value(5).toLongLong();
        item.source = query->value(6).toString();
        item.pushed = query->value(7).toInt() != 0;
        list.push_back(item);
    }
    return list;
}

namespace {

/// Readings of an instrument that forgetting removes: all, or those of one download that no other
/// download holds. The first placeholder is the instrument, the second the download.
const char *kForgottenReadings =
    "SELECT r.id FROM readings r WHERE r.instrument_id = ? AND EXISTS (SELECT 1 FROM download_readings l "
    "WHERE l.reading_id = r.id AND l.download_id = ?) AND NOT EXISTS (SELECT 1 FROM download_readings o "
    "WHERE o.reading_id = r.id AND o.download_id <> ?)";

} // namespace

HistoryResult<qint64> HistoryStore::readingsToForget(const QString &instrument,
                                                     std::optional<qint64> downloadId) {
    const auto id = instrumentId(instrument);
    if (!id.ok()) return id.error();
    std::optional<QVariant> count;
    if (downloadId) {
        if (!m_db->scalar(QStringLiteral("SELECT id FROM downloads WHERE id = ? AND instrument_id = ?"),
                          {*downloadId, id.value()}))
            return error(HistoryError::Kind::NotFound, QStringLiteral("history %1: instrument \"%2\" has no "
                                                                      "download %3")
                                                           .arg(m_location.displayName(), instrument)
                                                           .arg(*downloadId));
        count = m_db->scalar(
            QStringLiteral("SELECT COUNT(*) FROM (%1) AS gone").arg(QLatin1String(kForgottenReadings)),
            {id.value(), *downloadId, *downloadId});
    } else {
        count = m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM readings WHERE instrument_id = ?"),
                             {id.value()});
    }
    if (!count)
        return error(HistoryError::Kind::ReadFailed,
                     QStringLiteral("history %1: %2").arg(m_location.displayName(), m_db->problem.trimmed()));
    return count->toLongLong();
}

HistoryResult<qint64> HistoryStore::forget(const QString &instrument, std::optional<qint64> downloadId) {
    const auto count = readingsToForget(instrument, downloadId);
    if (!count.ok()) return count;
    const qint64 id = instrumentId(instrument).value();
    Connection &c = *m_db;
    const auto failed = [this, &c] {
        return error(HistoryError::Kind::WriteFailed,
                     QStringLiteral("history %1: nothing was forgotten (%2)")
                         .arg(m_location.displayName(), c.problem.trimmed()));
    };
    if (!c.begin()) return failed();
    Transaction transaction([&c] { c.rollback(); });
    if (downloadId) {
        const QVariant download = QVariant::fromValue(*downloadId);
        if (!c.run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS history_gone (id %1)")
                       .arg(c.server ? QLatin1String("BIGINT") : QLatin1String("INTEGER"))) ||
            !c.run(QStringLiteral("DELETE FROM history_gone")) ||
            !c.run(QStringLiteral("INSERT INTO history_gone (id) %1").arg(QLatin1String(kForgottenReadings)),
                   {id, download, download}) ||
            !c.run(QStringLiteral("DELETE FROM download_readings WHERE download_id = ?"), {download}) ||
            !c.run(QStringLiteral("DELETE FROM readings WHERE id IN (SELECT id FROM history_gone)")) ||
            !c.run(QStringLiteral("DELETE FROM downloads WHERE id = ?"), {download}))
            return failed();
    } else {
        if (!c.run(
                QStringLiteral("DELETE FROM download_readings WHERE download_id IN (SELECT id FROM downloads "
                               "WHERE instrument_id = ?)"),
                {id}) ||
            !c.run(QStringLiteral("DELETE FROM readings WHERE instrument_id = ?"), {id}) ||
            !c.run(QStringLiteral("DELETE FROM downloads WHERE instrument_id = ?"), {id}) ||
            !c.run(QStringLiteral("DELETE FROM instruments WHERE id = ?"), {id}))
            return failed();
    }
    if (!c.commit()) return failed();
    transaction.done();
    return count;
}

HistoryResult<Done> HistoryStore::rename(const QString &instrument, const QString &newName) {
    const auto id = instrumentId(instrument);
    if (!id.ok()) return id.error();
    if (newName.trimmed().isEmpty())
        return error(HistoryError::Kind::BadLocation, QStringLiteral("an instrument needs a name"));
    if (newName != instrument &&
        m_db->scalar(QStringLiteral("SELECT id FROM instruments WHERE name = ?"), {newName}))
        return error(HistoryError::Kind::NameTaken,
                     QStringLiteral("history %1: an instrument named \"%2\" exists already")
                         .arg(m_location.displayName(), newName));
    if (!m_db->run(QStringLiteral("UPDATE instruments SET name = ? WHERE id = ?"), {newName, id.value()}))
        return error(HistoryError::Kind::WriteFailed,
                     QStringLiteral("history %1: %2").arg(m_location.displayName(), m_db->problem.trimmed()));
    return Done{};
}

HistoryResult<ArchiveTable> HistoryStore::table(const QString &instrument, const ReadingRange &range) {
    const auto id = instrumentId(instrument);
    if (!id.ok()) return id.error();
    const qint64 from = range.from ? clockSeconds(range.from->date(), range.from->time()) : 0;
    const qint64 to = range.to ? clockSeconds(range.to->date(), range.to->time()) : kUndatedSeconds;
    auto query =
        m_db->run(QStringLiteral("SELECT format, bytes FROM readings WHERE instrument_id = ? AND at_s >= ? "
                                 "AND at_s <= ? ORDER BY at_s, id"),
                  {id.value(), QVariant::fromValue(from), QVariant::fromValue(to)});
    if (!query)
        return error(HistoryError::Kind::ReadFailed,
                     QStringLiteral("history %1: %2").arg(m_location.displayName(), m_db->problem.trimmed()));

    std::map<int, ReceivedArchive> records; // by archive format
    std::vector<QByteArray> rows;
    while (query->next()) {
        const int format = query->value(0).toInt();
        const QByteArray bytes = query->value(1).toByteArray();
        if (format == kImportedRows) {
            rows.push_back(bytes);
            continue;
        }
        ReceivedArchive &archive = records[format];
        archive.archiveFormat = static_cast<std::uint8_t>(format);
        archive.recordSize = RecordSize(format);
        // A stored record of another length would shift every later record in the buffer.
        QByteArray record = bytes.leftJustified(static_cast<qsizetype>(archive.recordSize), '\0', true);
        archive.records.insert(archive.records.end(), record.begin(), record.end());
        ++archive.recordCount;
    }

    const std::uint8_t language = LanguageIndex.load();
    std::vector<ArchiveTable> parts;
    for (auto &[format, archive] : records) {
        ArchiveTable part;
        WriteHeaderRow(part, language);
        ArchiveDownload fill(part);
        fill.fill(archive);
        (void)fill.swapInto(part);
        parts.push_back(std::move(part));
    }
    if (!rows.empty()) {
        ArchiveTable part;
        WriteHeaderRow(part, language);
        part.setRowCount(static_cast<int>(rows.size()) + 1);
        ChannelFlags flags;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto cells = decodeRow(rows[i]);
            if (!cells) continue;
            const int row = static_cast<int>(i) + 1;
            if (static_cast<int>(cells->size()) + 1 > part.colCount())
                part.setColCount(static_cast<int>(cells->size()) + 1);
            part.setCell(column::kNumber, row, QString::number(row));
            for (std::size_t col = 0; col < cells->size(); ++col)
                part.setCellBytes(static_cast<int>(col) + 1, row, (*cells)[col]);
            flags.channel1 = flags.channel1 || !part.cellIsEmpty(column::kSlot0Sensor, row);
            flags.channel2 = flags.channel2 || !part.cellIsEmpty(column::kSlot1Sensor, row);
        }
        part.setChannels(flags);
        parts.push_back(std::move(part));
    }
    if (parts.empty()) {
        ArchiveTable empty;
        WriteHeaderRow(empty, language);
        return empty;
    }
    if (parts.size() == 1) return std::move(parts.front());
    std::vector<MergeInput> inputs;
    for (const ArchiveTable &part : parts)
        inputs.push_back(MergeInput{instrument, &part, part.channels()});
    ArchiveTable merged;
    const MergeResult result = MergeTables(inputs, CurrentFormats(), &merged);
    if (!result.ok()) return error(HistoryError::Kind::ReadFailed, result.error().message);
    return merged;
}

HistoryResult<HistoryDownload> HistoryStore::download(qint64 downloadId, QString *instrument) {
    Connection &c = *m_db;
    const auto failed = [this, &c] {
        return error(HistoryError::Kind::ReadFailed,
                     QStringLiteral("history %1: %2").arg(m_location.displayName(), c.problem.trimmed()));
    };
    auto head =
        c.run(QStringLiteral("SELECT d.uid, d.read_at, d.firmware_date, d.archive_format, d.source, i.name "
                             "FROM downloads d JOIN instruments i ON i.id = d.instrument_id WHERE d.id = ?"),
              {downloadId});
    if (!head) return failed();
    if (!head->next())
        return error(
            HistoryError::Kind::NotFound,
            QStringLiteral("history %1: no download %2").arg(m_location.displayName()).arg(downloadId));
    HistoryDownload result;
    result.uid = head->value(0).toString();
    result.readAt = fromIsoUtc(head->value(1).toString());
    result.firmwareDate = head->value(2).toString();
    result.archiveFormat = head->value(3).toInt();
    result.source = head->value(4).toString();
    if (instrument) *instrument = head->value(5).toString();
    auto readings = c.run(QStringLiteral("SELECT r.bytes FROM download_readings l JOIN readings r ON r.id = "
                                         "l.reading_id WHERE l.download_id = ? ORDER BY r.at_s, r.id"),
                          {downloadId});
    if (!readings) return failed();
    while (readings->next())
        result.readings.push_back(readings->value(0).toByteArray());
    return result;
}

HistoryResult<std::vector<qint64>> HistoryStore::unpushed() {
    auto query = m_db->run(QStringLiteral("SELECT id FROM downloads WHERE pushed = 0 ORDER BY id"));
    if (!query)
        return error(HistoryError::Kind::ReadFailed,
                     QStringLiteral("history %1: %2").arg(m_location.displayName(), m_db->problem.trimmed()));
    std::vector<qint64> ids;
    while (query->next())
        ids.push_back(query->value(0).toLongLong());
    return ids;
}

HistoryResult<Done> HistoryStore::markPushed(qint64 downloadId) {
    if (!m_db->run(QStringLiteral("UPDATE downloads SET pushed = 1 WHERE id = ?"), {downloadId}))
        return error(HistoryError::Kind::WriteFailed,
                     QStringLiteral("history %1: %2").arg(m_location.displayName(), m_db->problem.trimmed()));
    return Done{};
}

} // namespace velda
