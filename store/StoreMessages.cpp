/*
 * Builds the Russian texts that tell a participant or operator about the session store: where it
 * lives, why it failed, and which unfinished or unsaved session was found. Each public function
 * fills one template, with shared helpers supplying the reason, the start time and the
 * participant. The Russian text is itself the translation key, so changing a word in it loses its
 * translation until the catalogue follows. Nothing is kept between calls.
 */
#include "store/StoreMessages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStandardPaths>

std::string DefaultStorePath() {
    // GenericDataLocation is $XDG_DATA_HOME, or ~/.local/share when it is not set.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
           "/sonivex/sessions.sqlite";
}

// The texts are written in Russian; the program's installed translation gives another language.
static QString Tr(const char* russian) { return QCoreApplication::translate("StoreMessages", russian); }

static QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// Gives a clause, not a sentence: it starts in lower case and has no full stop, because the
// callers place it after a colon.
static QString Why(StoreProblem problem, const std::string& reason) {
    // The space and brackets belong to the detail, so an empty reason leaves no gap or "()"
    // behind.
    const QString detail = reason.empty() ? QString() : " (" + Q(reason) + ")";
    switch (problem) {
        case StoreProblem::NotADatabase:
            return Tr("это не журнал сеансов, а какой-то другой файл%1; он оставлен как есть").arg(detail);
        case StoreProblem::Foreign: return Tr("это база данных другой программы%1; она оставлена как есть").arg(detail);
        case StoreProblem::Damaged: return Tr("файл повреждён%1; он оставлен как есть").arg(detail);
        case StoreProblem::Newer:
            return Tr("он записан более новой версией программы%1; он оставлен как есть").arg(detail);
        case StoreProblem::DiskFull: return Tr("на диске нет места%1").arg(detail);
        // Takes CannotOpen, which ProblemOf returns for any error it does not recognise.
        default: return Tr("его не удаётся создать, открыть или записать%1").arg(detail);
    }
}

std::string StoreUnavailableMessage(const std::string& path, StoreProblem problem, const std::string& reason) {
    // Both values go into one arg() call, which fills the places in a single pass: a "%2" inside a
    // path stays as it is. Chained calls would replace it.
    return Tr("Журнал сеансов «%1» недоступен: %2.\n\nИсследование продолжится без него; протокол можно сохранить "
              "как обычно.")
        .arg(Q(path), Why(problem, reason))
        .toStdString();
}

std::string StoreWriteFailedMessage(const std::string& path, StoreProblem problem, const std::string& reason) {
    // Only a full disk shares the start-up wording; the other clauses speak of opening a file,
    // which has already succeeded by now.
    const QString why =
        problem == StoreProblem::DiskFull ? Why(problem, reason) : Tr("ошибка записи (%1)").arg(Q(reason));
    return Tr("Журнал сеансов «%1» перестал записываться: %2.\n\nИсследование продолжается. Всё, что не записано, "
              "хранится в памяти и будет записано, как только это станет возможно; протокол можно сохранить как "
              "обычно.")
        .arg(Q(path), why)
        .toStdString();
}

static QString ParticipantText(const std::string& participant) {
    return participant.empty() ? Tr("не указан") : Q(participant);
}

std::string ResumeQuestion(const ResumeCandidate& c) {
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(c.startedAtMs).toLocalTime();
    return Tr("Найден незавершённый сеанс исследования, начатый %1 в %2.\nУчастник: %3.\nОтветов: %4.\n\n"
              "Продолжить этот сеанс? Если нет, исследование начнётся заново.")
        .arg(started.toString("dd.MM.yyyy"), started.toString("HH:mm"), ParticipantText(c.participant),
             QString::number(c.answers))
        .toStdString();
}

// Date and time as one phrase, so that it fills a single place in a longer sentence. In a UTC+3
// zone, 0 gives "01.01.1970 в 03:00".
static QString StartedText(int64_t startedAtMs) {
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(startedAtMs).toLocalTime();
    return Tr("%1 в %2").arg(started.toString("dd.MM.yyyy"), started.toString("HH:mm"));
}

std::string SessionInUseNote(const ResumeCandidate& held) {
    return Tr("Самый новый незавершённый сеанс (начат %1, участник: %2) сейчас идёт в другой программе (компьютер "
              "%3, процесс %4); он не предлагается.")
        .arg(StartedText(held.startedAtMs), ParticipantText(held.participant), Q(held.holder.host),
             QString::number(held.holder.pid))
        .toStdString();
}

// The id goes in unquoted, so it has to be a single shell word. DIR is left for the reader to
// replace, and UnsavedSessionMessage explains it by that same name.
std::string ExportCommand(const std::string& id) { return "sonivex-sessions export --format xls " + id + " -o DIR"; }

std::string UnsavedSessionMessage(const ResumeCandidate& session) {
    return Tr("Последний сеанс (начат %1, участник: %2) завершён, но его протокол не был сохранён.\n\nЕго файлы "
              "можно получить командой\n%3\n(DIR — папка, куда их записать).")
        .arg(StartedText(session.startedAtMs), ParticipantText(session.participant), Q(ExportCommand(session.id)))
        .toStdString();
}
