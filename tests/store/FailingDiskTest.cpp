// A disk that stops confirming writes for good under a study's store. The store lives on ext4 on
// a loop device whose backing file sits on a small tmpfs: once that tmpfs is full, every block the
// filesystem writes back fails and so does every fsync, as on a thin-provisioned or dying disk.
// The kernel offers no error-injecting device here (no device-mapper), and a shim in front of
// fsync would never show what SQLite and the kernel really do with a write that fails under them.
#include "store/SessionRecorder.h"

#include "tests/store/StoreTestSupport.h"

#include <sys/mount.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Runs `command` through the shell; its output, trimmed; empty and `ok` false when it failed.
std::string Shell(const std::string& command, bool& ok) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        ok = false;
        return out;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ok = pclose(pipe) == 0;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

class FailingDiskTest : public StoreFolder {
protected:
    void SetUp() override {
        const std::string root = folder.path().toStdString();
        m_back = root + "/back";
        m_disk = root + "/disk";
        std::filesystem::create_directory(m_back);
        std::filesystem::create_directory(m_disk);
        ASSERT_EQ(mount("tmpfs", m_back.c_str(), "tmpfs", 0, "size=4m"), 0) << std::strerror(errno);
        m_backMounted = true;
        bool ok = false;
        const std::string image = m_back + "/disk.img";
        std::string out = Shell("truncate -s 32M '" + image +
                                    "' && mkfs.ext4 -q -F -E "
                                    "lazy_itable_init=1,lazy_journal_init=1 '" +
                                    image + "'",
                                ok);
        ASSERT_TRUE(ok) << out;
        m_loop = Shell("losetup -f --show '" + image + "'", ok);
        ASSERT_TRUE(ok) << m_loop;
        ASSERT_EQ(mount(m_loop.c_str(), m_disk.c_str(), "ext4", 0, "errors=continue"), 0) << std::strerror(errno);
        m_diskMounted = true;
    }
    void TearDown() override {
        bool ok = false;
        if (m_diskMounted) umount2(m_disk.c_str(), MNT_DETACH);
        if (!m_loop.empty()) Shell("losetup -d '" + m_loop + "'", ok);
        if (m_backMounted) umount2(m_back.c_str(), MNT_DETACH);
    }
    std::string OnDisk(const char* name) const { return m_disk + "/" + name; }
    // From here on the disk takes no block it has not held before.
    void FillTheBackingStore() {
        bool ok = false;
        Shell("dd if=/dev/zero of='" + m_back + "/filler' bs=64k", ok);  // ends when the tmpfs is full
    }

    std::string m_back, m_disk, m_loop;
    bool m_backMounted = false, m_diskMounted = false;
};

SessionStart Start() {
    SessionStart s;
    s.programVersion = "1.0";
    s.seed = 5;
    s.draws = 1;
    s.participant = "P-08";
    return s;
}

void RecordAnswers(SessionRecorder& recorder, int first, int count) {
    for (int i = first; i < first + count; ++i) {
        recorder.Record(TrialPresented{0, 0, i, 125.0, 0.01, 100, 64, 100, 9});
        recorder.Record(TrialAnswered{0, 0, 0, true, 69, 100, 130.0, 0.0, std::nullopt});
    }
}

TEST_F(FailingDiskTest, WritesTheDiskNeverConfirmsAreToldAndCountedToTheEnd) {
    RecorderOptions options;
    options.retryMs = 50;
    SessionRecorder recorder(SqliteFile(OnDisk("s.sqlite")), options);
    ASSERT_TRUE(recorder.StoreAvailable()) << recorder.OpenMessage();
    recorder.BeginSession(Start());
    RecordAnswers(recorder, 0, 4);
    ASSERT_TRUE(recorder.Flush());
    EXPECT_EQ(recorder.Unconfirmed(), 0u);

    FillTheBackingStore();
    RecordAnswers(recorder, 4, 4);
    EXPECT_FALSE(recorder.Flush());
    const std::optional<std::string> message = recorder.TakeWriteError();
    ASSERT_TRUE(message) << "a write the disk never confirmed went unsaid";
    EXPECT_NE(message->find(OnDisk("s.sqlite")), std::string::npos) << *message;
    // The retries that follow fail the same way: said once, and every later write stays unconfirmed.
    RecordAnswers(recorder, 8, 1);
    EXPECT_FALSE(recorder.Flush());
    EXPECT_FALSE(recorder.TakeWriteError());
    EXPECT_EQ(recorder.Unconfirmed(), 10u);  // every one of the last five trials
}

}  // namespace
