// The arguments of `velda9-cli history` and its help lines.
#include "cli/HistoryArguments.h"

#include "base/Texts.h"

#include <array>

namespace velda::cli {

namespace {

struct ActionEntry {
    const char *name;
    HistoryOptions::Action action;
    int minArguments; ///< after the sub-command
    int maxArguments;
    bool needsOutput;
};

constexpr int kManyFiles = 1 << 20;

constexpr std::array<ActionEntry, 5> kActions{{
    {"list", HistoryOptions::Action::List, 0, 1, false},
    {"show", HistoryOptions::Action::Show, 1, 1, false},
    {"export", HistoryOptions::Action::Export, 1, 1, true},
    {"import", HistoryOptions::Action::Import, 1, kManyFiles, false},
    {"forget", HistoryOptions::Action::Forget, 1, 1, false},
}};

constexpr TextPair TxtHistoryHelp{
    "  history list [ПРИБОР] [--json]\n"
    "                     приборы истории (первое и последнее показание, число показаний,\n"
    "                     последняя загрузка) или загрузки одного прибора\n"
    "  history show ПРИБОР [--from ДАТА] [--to ДАТА]\n"
    "                     показания прибора за период, как их печатает dump\n"
    "  history export ПРИБОР [--from ДАТА] [--to ДАТА] -o ФАЙЛ.vd|.xlsx|.csv|.pdf\n"
    "                     показания прибора за период в проект, книгу, CSV или отчёт\n"
    "  history import ФАЙЛ.vd... --instrument ИМЯ\n"
    "                     строки проектов в историю прибора (хранятся как в файле)\n"
    "  history forget ПРИБОР [--download НОМЕР]\n"
    "                     удалить прибор или одну его загрузку со всеми показаниями\n"
    "  --history ФАЙЛ|postgresql://пользователь[:пароль]@сервер[:порт]/база\n"
    "                     хранилище истории для любой команды (иначе VELDA9_HISTORY или\n"
    "                     ~/.local/share/velda9/history.sqlite); пароль также из PGPASSWORD\n"
    "                     или ~/.pgpass\n"
    "  read: --instrument ИМЯ  прибор, к которому отнести загрузку; --no-history  не записывать\n"
    "                     загрузку в историю\n"
    "  ДАТА: гггг-ММ-дд или гггг-ММ-ддTчч:мм[:сс]\n",
    "  history list [INSTRUMENT] [--json]\n"
    "                     the history's instruments (first and last reading, readings, last\n"
    "                     download), or the downloads of one instrument\n"
    "  history show INSTRUMENT [--from DATE] [--to DATE]\n"
    "                     the instrument's readings in the range, printed as dump prints\n"
    "  history export INSTRUMENT [--from DATE] [--to DATE] -o FILE.vd|.xlsx|.csv|.pdf\n"
    "                     the readings in the range as a project, workbook, CSV or report\n"
    "  history import FILE.vd... --instrument NAME\n"
    "                     the rows of project files into the instrument's history, as stored\n"
    "  history forget INSTRUMENT [--download ID]\n"
    "                     remove an instrument, or one of its downloads, with its readings\n"
    "  --history FILE|postgresql://user[:password]@host[:port]/database\n"
    "                     the history store of any command (else VELDA9_HISTORY or\n"
    "                     ~/.local/share/velda9/history.sqlite); the password also from\n"
    "                     PGPASSWORD or ~/.pgpass\n"
    "  read: --instrument NAME  the instrument the download belongs to; --no-history  keep the\n"
    "                     download out of the history\n"
    "  DATE: yyyy-MM-dd or yyyy-MM-ddTHH:mm[:ss]\n"};

bool EndsWithAny(const QString &path, std::initializer_list<const char *> suffixes) {
    for (const char *suffix : suffixes)
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) return true;
    return false;
}

} // namespace

std::optional<QDateTime> ParseHistoryDate(const QString &text, bool endOfDay) {
    const QString trimmed = text.trimmed();
    const QDate day = QDate::fromString(trimmed, Qt::ISODate);
    if (day.isValid() && trimmed.size() == 10)
        return QDateTime(day, endOfDay ? QTime(23, 59, 59) : QTime(0, 0), Qt::UTC);
    QString withT = trimmed;
    if (withT.size() > 10 && withT.at(10) == QLatin1Char(' ')) withT[10] = QLatin1Char('T');
    for (const char *format : {"yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm"}) {
        QDateTime time = QDateTime::fromString(withT, QLatin1String(format));
        if (time.isValid()) return QDateTime(time.date(), time.time(), Qt::UTC);
    }
    return std::nullopt;
}

Result<Done, UsageError> FinishHistoryArguments(Options &options) {
    const QStringList arguments = options.inputs;
    options.input.clear();
    options.inputs.clear();
    if (arguments.isEmpty())
        return UsageError{QStringLiteral("history needs list, show, export, import or forget")};
    const ActionEntry *action = nullptr;
    for (const ActionEntry &entry : kActions)
        if (arguments.front() == QLatin1String(entry.name)) action = &entry;
    if (action == nullptr)
        return UsageError{
            QStringLiteral("unknown history command \"%1\" (list, show, export, import or forget)")
                .arg(arguments.front())};
    const QStringList rest = arguments.mid(1);
    const QLatin1String name(action->name);
    HistoryOptions &history = options.historyCommand;
    history.action = action->action;
    if (rest.size() < action->minArguments)
        return UsageError{action->action == HistoryOptions::Action::Import
                              ? QStringLiteral("history import needs a project file (FILE.vd)")
                              : QStringLiteral("history %1 needs an instrument name").arg(name)};
    if (rest.size() > action->maxArguments)
        return UsageError{QStringLiteral("unexpected argument \"%1\"").arg(rest.at(action->maxArguments))};
    if (action->needsOutput && options.output.isEmpty())
        return UsageError{QStringLiteral("history %1 needs -o FILE").arg(name)};
    if (!action->needsOutput && !options.output.isEmpty())
        return UsageError{QStringLiteral("option -o does not apply to history %1").arg(name)};
    if (action->needsOutput && !EndsWithAny(options.output, {".vd", ".xlsx", ".xls", ".csv", ".pdf"}))
        return UsageError{
            QStringLiteral("history export writes FILE.vd, FILE.xlsx, FILE.csv or FILE.pdf, not \"%1\"")
                .arg(options.output)};
    const bool ranged =
        action->action == HistoryOptions::Action::Show || action->action == HistoryOptions::Action::Export;
    if (!ranged && (!history.from.isEmpty() || !history.to.isEmpty()))
        return UsageError{QStringLiteral("--from and --to apply to history show and history export")};
    for (const auto &[text, end] : {std::pair{history.from, false}, std::pair{history.to, true}}) {
        if (!text.isEmpty() && !ParseHistoryDate(text, end))
            return UsageError{
                QStringLiteral("a date is yyyy-MM-dd or yyyy-MM-ddTHH:mm[:ss], not \"%1\"").arg(text)};
    }
    if (history.download && action->action != HistoryOptions::Action::Forget)
        return UsageError{QStringLiteral("--download applies to history forget")};
    if (options.json && action->action != HistoryOptions::Action::List)
        return UsageError{QStringLiteral("--json applies to history list")};
    if (action->action == HistoryOptions::Action::Import) {
        if (options.instrument.isEmpty())
            return UsageError{QStringLiteral("history import needs --instrument NAME")};
        for (const QString &file : rest)
            if (file.isEmpty())
                return UsageError{QStringLiteral("history import needs a project file (FILE.vd)")};
        options.inputs = rest;
        options.input = rest.front();
        history.instrument = options.instrument;
    } else {
        if (!options.instrument.isEmpty())
            return UsageError{QStringLiteral("--instrument applies to read and history import")};
        if (!rest.isEmpty()) history.instrument = rest.front();
    }
    return Done{};
}

QString HistoryHelpText(bool russian) {
    return PickIn(TxtHistoryHelp, russian ? 0 : 1);
}

} // namespace velda::cli
