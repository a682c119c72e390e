#include "store/StoreMessages.h"

#include <QDateTime>
#include <QStandardPaths>

std::string DefaultStorePath() {
    // GenericDataLocation is $XDG_DATA_HOME, or ~/.local/share when it is not set.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
           "/sonivex/sessions.sqlite";
}

static std::string Why(StoreProblem problem, const std::string& reason) {
    const std::string detail = reason.empty() ? std::string() : " (" + reason + ")";
    switch (problem) {
        case StoreProblem::NotADatabase: return "это не журнал сеансов, а какой-то другой файл" + detail + "; он оставлен как есть";
        case StoreProblem::Foreign: return "это база данных другой программы" + detail + "; она оставлена как есть";
        case StoreProblem::Damaged: return "файл повреждён" + detail + "; он оставлен как есть";
        case StoreProblem::Newer:
            return "он записан более новой версией программы" + detail + "; он оставлен как есть";
        case StoreProblem::DiskFull: return "на диске нет места" + detail;
        default: return "его не удаётся создать, открыть или записать" + detail;
    }
}

std::string StoreUnavailableMessage(const std::string& path, StoreProblem problem, const std::string& reason) {
    return "Журнал сеансов «" + path + "» недоступен: " + Why(problem, reason) +
           ".\n\nИсследование продолжится без него; протокол можно сохранить как обычно.";
}

std::string StoreWriteFailedMessage(const std::string& path, StoreProblem problem, const std::string& reason) {
    const std::string why = problem == StoreProblem::DiskFull ? Why(problem, reason) : "ошибка записи (" + reason + ")";
    return "Журнал сеансов «" + path + "» перестал записываться: " + why +
           ".\n\nИсследование продолжается. Всё, что не записано, хранится в памяти и будет записано, как только "
           "это станет возможно; протокол можно сохранить как обычно.";
}

std::string ResumeQuestion(const ResumeCandidate& c) {
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(c.startedAtMs).toLocalTime();
    const std::string participant = c.participant.empty() ? "не указан" : c.participant;
    return "Найден незавершённый сеанс исследования, начатый " + started.toString("dd.MM.yyyy").toStdString() + " в " +
           started.toString("HH:mm").toStdString() + ".\nУчастник: " + participant +
           ".\nОтветов: " + std::to_string(c.answers) +
           ".\n\nПродолжить этот сеанс? Если нет, исследование начнётся заново.";
}

static std::string StartedText(int64_t startedAtMs) {
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(startedAtMs).toLocalTime();
    return started.toString("dd.MM.yyyy").toStdString() + " в " + started.toString("HH:mm").toStdString();
}

std::string SessionInUseNote(const ResumeCandidate& held) {
    const std::string participant = held.participant.empty() ? "не указан" : held.participant;
    return "Самый новый незавершённый сеанс (начат " + StartedText(held.startedAtMs) + ", участник: " + participant +
           ") сейчас идёт в другой программе (компьютер " + held.holder.host + ", процесс " +
           std::to_string(held.holder.pid) + "); он не предлагается.";
}

std::string ExportCommand(const std::string& id) { return "sonivex-sessions export --format xls " + id + " -o DIR"; }

std::string UnsavedSessionMessage(const ResumeCandidate& session) {
    const std::string participant = session.participant.empty() ? "не указан" : session.participant;
    return "Последний сеанс (начат " + StartedText(session.startedAtMs) + ", участник: " + participant +
           ") завершён, но его протокол не был сохранён.\n\nЕго файлы можно получить командой\n" +
           ExportCommand(session.id) + "\n(DIR — папка, куда их записать).";
}
