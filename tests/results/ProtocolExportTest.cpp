// sonivex-sessions export --format xls: a recorded session's protocol, made again from the store
// for a study whose program ended before its save.
#include "platform/files/File.h"
#include "protocol/ProtocolText.h"
#include "store/SessionStore.h"

#include "tests/results/CommandRun.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/store/StudyStore.h"

#include <QDateTime>

namespace {

using namespace command_run;

using ProtocolExport = CommandFolder;

std::string LocalDay(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString("yyyy.MM.dd").toStdString();
}

// Begun two minutes before midnight (the study takes about five), taken up after a break and
// finished after midnight: the protocol
// is the study's, dated the day it ended, neither the day it began nor today.
TEST_F(ProtocolExport, TheProtocolIsTheStudysDatedTheDayItEnded) {
    const std::string store = (m_folder / "booth.sqlite").string();
    const int64_t begun = QDateTime(QDate(2025, 3, 1), QTime(23, 58)).toMSecsSinceEpoch();
    int64_t clock = begun;
    StudyRecord record;
    StudyPlan plan;
    plan.participant = "P-3";
    plan.seed = 4;
    plan.resumed = true;
    const std::string id = RecordStudy(SqliteFile(store), plan, &clock, &record);
    const int64_t endedAt = std::stoll(QueryColumn(store, "SELECT ended_at_ms FROM sessions").at(0));
    ASSERT_EQ(LocalDay(endedAt), "2025.03.02")
        << "the study should end after midnight: " << (endedAt - begun) / 1000 << " s";

    const Outcome run = Sessions("export --format xls " + id + " -o out --store booth.sqlite");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "out/P-3_" + id + ".xls\n");
    const fs::path written = m_folder / "out" / ("P-3_" + id + ".xls");
    bool lossy = false;
    EXPECT_EQ(Read(written), ToWindows1251(ProtocolText(record, "2025.03.02"), &lossy));
    EXPECT_EQ(Lines(Read(written)).at(1), ToWindows1251("Сегодня - 2025.03.02", &lossy));

    // Without --format, the three companions as before, and no protocol.
    const Outcome companions = Sessions("export " + id + " -o all --store booth.sqlite");
    ASSERT_EQ(companions.status, 0) << companions.err;
    EXPECT_EQ(Lines(companions.out).size(), 3u);
    EXPECT_FALSE(fs::exists(m_folder / "all" / ("P-3_" + id + ".xls")));
}

}  // namespace
