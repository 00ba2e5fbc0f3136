// The history of every download: one database (an SQLite file or a PostgreSQL server) that keeps each
// download, the instruments named by the user and every reading once.
#pragma once

#include "base/ArchiveTable.h"
#include "base/Result.h"
#include "base/Texts.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace velda {

inline constexpr TextPair TxtDefaultInstrument{"VELDA-9", "VELDA-9"};

/// Why the history could not be opened, read or written.
struct HistoryError {
    enum class Kind {
        OpenFailed,  ///< the file or server cannot be opened (missing folder, no access, server down)
        NotAHistory, ///< the file is no SQLite database, or a database that holds other tables
        NewerSchema, ///< written by a newer version of the program; left untouched
        WriteFailed, ///< a statement or the commit failed; nothing of the change was kept
        ReadFailed,  ///< a query failed
        NotFound,    ///< no such instrument or download
        NameTaken,   ///< a rename to a name another instrument has
        BadLocation, ///< the store's name cannot be understood
    };
    Kind kind = Kind::OpenFailed;
    /// One line for the user naming the store (file or server, never a password) and the reason.
    QString message;
};

template <typename T>
using HistoryResult = Result<T, HistoryError>;

/// Where a history lives: an SQLite file or a PostgreSQL server.
struct HistoryLocation {
    enum class Kind { SQLite, PostgreSQL };
    Kind kind = Kind::SQLite;
    QString path; ///< SQLite: the file
    QString host; ///< PostgreSQL: host name or socket folder; empty: libpq's default
    int port = -1;
    QString user;
    QString password; ///< empty: libpq reads PGPASSWORD or ~/.pgpass itself
    QString database;
    /// How messages name the store: the file, or postgresql://user@host:port/db without the password.
    [[nodiscard]] QString displayName() const;
};

/// Reads `text`: "postgresql://user[:password]@host[:port]/db" (or "postgres://"; user, password and
/// database percent-decoded; "?host=/socket/folder" also accepted) or a path of an SQLite file.
[[nodiscard]] HistoryResult<HistoryLocation> ParseHistoryLocation(const QString &text);

/// The embedded default: history.sqlite in the program's data folder (~/.local/share/velda9).
[[nodiscard]] QString DefaultHistoryPath();

/// Readings of one download, or of a project file imported into the history.
struct HistoryDownload {
    /// Names the download everywhere it is copied to (local store, server, queue); made when empty.
    QString uid;
    QDateTime readAt;     ///< when it was read (stored as UTC)
    QString firmwareDate; ///< "dd.MM.yyyy" as the instrument reports it; empty when not known
    /// 0, 1 or 2 for instrument records; kImportedRows for rows of a project file.
    int archiveFormat = 0;
    /// Instrument records back to back (RecordSize(archiveFormat) bytes each), or imported rows, each the
    /// output of EncodeRow().
    std::vector<QByteArray> readings;
    QString source; ///< the imported file; empty for a download from the instrument
};
inline constexpr int kImportedRows = -1;
/// Time key of a row whose date or time cannot be read: after every real time, outside every range.
inline constexpr qint64 kUndatedSeconds = 253402300799; // 9999-12-31 23:59:59

/// The row `row` of `table` from column 1 on (column 0 is the row number, renumbered when shown), as
/// bytes: a cell count, then each cell as a 32-bit length and its Windows-1251 bytes.
[[nodiscard]] QByteArray EncodeRow(const ArchiveTable &table, int row);

/// One instrument as the history window and `history list` show it.
struct InstrumentSummary {
    qint64 id = 0;
    QString name;
    qint64 readings = 0;
    qint64 downloads = 0;
    std::optional<QDateTime> firstReading; ///< record time, as the instrument's clock shows it
    std::optional<QDateTime> lastReading;
    std::optional<QDateTime> lastDownload; ///< UTC
};

/// One download of an instrument.
struct DownloadSummary {
    qint64 id = 0;
    QString uid;
    QDateTime readAt; ///< UTC
    QString firmwareDate;
    int archiveFormat = 0;
    qint64 records = 0; ///< records the download held
    QString source;
    bool pushed = false;
};

/// What adding a download did.
struct AddedDownload {
    qint64 downloadId = 0;
    QString instrument;
    qint64 newReadings = 0;     ///< readings no earlier download held
    bool alreadyStored = false; ///< the download (same uid) was in the store before
};

/// A range of readings: from and to inclusive, either open.
struct ReadingRange {
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
};

/// One history database. Not thread-safe: one object per thread. The SQLite file is created on first
/// use with a write-ahead journal; several processes may write it at once (each waits for the other's
/// transaction). Every change is one transaction: a process killed in the middle leaves it whole or not
/// at all. A reading (same instrument, same record time, same bytes) is stored once however many
/// downloads hold it.
///
/// Other parts of the program (the plug-in loader included) store downloads through add() alone:
///
///     auto store = HistoryStore::open(location);
///     if (store.ok()) auto added = store.value()->add(download, instrumentName);
class HistoryStore {
public:
    /// Opens (and on first use creates) the store; refuses a file that is not a history, and a history of
    /// a newer schema, leaving either untouched.
    [[nodiscard]] static HistoryResult<std::unique_ptr<HistoryStore>> open(const HistoryLocation &location);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    [[nodiscard]] const HistoryLocation &location() const { return m_location; }

    /// Adds `download` in one transaction. `instrument` names the instrument it goes to; empty: the
    /// instrument whose readings it overlaps most, or the default "VELDA-9" when it overlaps none. A
    /// download whose uid is stored already is not added again.
    [[nodiscard]] HistoryResult<AddedDownload> add(HistoryDownload download, const QString &instrument = {});

    [[nodiscard]] HistoryResult<std::vector<InstrumentSummary>> instruments();
    [[nodiscard]] HistoryResult<std::vector<DownloadSummary>> downloads(const QString &instrument);
    /// Number of readings of `instrument` (of its download `downloadId` alone when given) that forget()
    /// would remove.
    [[nodiscard]] HistoryResult<qint64> readingsToForget(const QString &instrument,
                                                         std::optional<qint64> downloadId = {});
    /// Removes an instrument with its downloads and readings, or one download and the readings no other
    /// download holds. Returns the number of readings removed.
    [[nodiscard]] HistoryResult<qint64> forget(const QString &instrument,
                                               std::optional<qint64> downloadId = {});
    [[nodiscard]] HistoryResult<Done> rename(const QString &instrument, const QString &newName);

    /// The readings of `instrument` in `range` as one table, as a fresh download of them all would fill
    /// it: header row in the language in force, records through the table fill with the formats in force,
    /// in time order; imported rows as they were stored, merged by time.
    [[nodiscard]] HistoryResult<ArchiveTable> table(const QString &instrument,
                                                    const ReadingRange &range = {});

    /// A stored download with its readings, for pushing it to another store.
    [[nodiscard]] HistoryResult<HistoryDownload> download(qint64 downloadId, QString *instrument);
    /// Downloads not yet pushed to a server, oldest first.
    [[nodiscard]] HistoryResult<std::vector<qint64>> unpushed();
    [[nodiscard]] HistoryResult<Done> markPushed(qint64 downloadId);

private:
    struct Connection;
    HistoryStore(HistoryLocation location, std::unique_ptr<Connection> connection);
    [[nodiscard]] HistoryResult<AddedDownload> addOnce(const HistoryDownload &download,
                                                       const QString &instrument);
    /// Puts the readings of `download` into a server connection's staging table, emptied first.
    [[nodiscard]] static bool stage(Connection &c, const HistoryDownload &download);
    [[nodiscard]] HistoryResult<qint64> instrumentId(const QString &name);

    HistoryLocation m_location;
    std::unique_ptr<Connection> m_db;
};

} // namespace velda
