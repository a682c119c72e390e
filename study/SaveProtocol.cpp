// Saving the results protocol through the save dialog, and the companion files beside it.
#include "study/SonivexView.h"
#include "study/StudyText.h"

#include "platform/files/File.h"
#include "platform/window/FileDialog.h"
#include "protocol/ProtocolText.h"
#include "record/StudyEnvironment.h"
#include "store/SessionRecorder.h"

#include <QWidget>

#include <filesystem>

namespace {

const char kDefaultExtension[] = "xls";
const char kInitialFileName[] = "Имя исследователя";
const char kFilter[] = "Excel Files (*.xls)||";
const char kWriteFailed[] =
    "Не удалось открыть и записать результаты исследования в указанный Вами файл.\n"
    "Попробуйте записать его в другое место.";
const char kCompanionsFailed[] = "Протокол сохранён, но не удалось записать файлы, которые сохраняются вместе с ним:";
const char kCompanionsAdvice[] = "\n\nПротокол можно сохранить ещё раз в другое место.";

// The defaults are the program's own words and follow its language; a researcher's own are
// shown as written.
std::string ContactText(const std::string& given, const std::string& byDefault) {
    return given == byDefault ? StudyText(byDefault.c_str()) : given;
}

std::string Confirmation(const std::string& path, const ResearcherContact& researcher) {
    const ResearcherContact defaults;
    return StudyText("Передайте, пожалуйста, файл\n\n") + path + StudyText("\n\nс результатами Вашего исследования\n") +
           ContactText(researcher.nameDative, defaults.nameDative) + StudyText("по адресу:\n") +
           ContactText(researcher.address, defaults.address) +
           StudyText("\n\n\nЕще раз - спасибо за участие в научном исследовании.");
}

// The session store may lie in the folder the dialog shows, where its name is offered: a protocol
// saved over it, or over its journal, would destroy every session it holds.
const char kIsTheStore[] = "В этом файле программа хранит ход исследований; выберите другое имя.";

bool IsTheSessionStore(const std::string& path) {
    const StudySession& session = TheStudySession();
    if (session.recorder == nullptr || session.recorder->Path().empty()) return false;
    std::error_code error;
    const auto canonical = [&](const std::string& file) { return std::filesystem::weakly_canonical(file, error); };
    const std::filesystem::path chosen = canonical(path);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        if (chosen == canonical(session.recorder->Path() + suffix)) return true;
    }
    return false;
}

}  // namespace

SaveResult CSonivexView::SaveProtocol() {
    CFileDialog dialog(FALSE, kDefaultExtension, StudyText(kInitialFileName).c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, StudyText(kFilter).c_str(), Widget()->window());
    if (dialog.DoModal() != IDOK) return SaveResult::Cancelled;
    const std::string path = dialog.GetPathName();
    if (IsTheSessionStore(path)) {
        RecordEvent(ProtocolSaved{0, path, false, kIsTheStore});
        MessageBox(std::string(kWriteFailed) + "\n\n" + path + "\n" + kIsTheStore, nullptr, MB_OK);
        return SaveResult::Failed;
    }

    const std::string text = ProtocolText(*this, ProtocolDate());
    bool lossy = false;
    std::string reason;
    // The whole text goes to a new file that replaces the chosen one only once it is on disk,
    // so a failure never destroys an earlier protocol.
    if (!WriteFileReplacing(path, ToWindows1251(text, &lossy), &reason)) {
        RecordEvent(ProtocolSaved{0, path, false, reason});
        MessageBox(StudyText(kWriteFailed) + "\n\n" + path + "\n" + reason, nullptr, MB_OK);
        return SaveResult::Failed;
    }
    RecordEvent(ProtocolSaved{0, path, true, ""});
    // The protocol is saved whatever becomes of its companions.
    const std::string failedCompanions = WriteCompanionFiles(path, text);
    if (!failedCompanions.empty()) {
        MessageBox(StudyText(kCompanionsFailed) + failedCompanions + StudyText(kCompanionsAdvice), nullptr, MB_OK);
    }
    MessageBox(Confirmation(path, TheStudyEnvironment().researcher), nullptr, MB_OK);
    m_bSaved = true;
    return SaveResult::Saved;
}
