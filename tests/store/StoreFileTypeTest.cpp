// The program's --store naming something that is not a regular file: a FIFO, a device, a link
// to nothing. The start says the store cannot be used and goes on; nothing is made at the name,
// at a link's target or beside it.
#include "store/SessionRecorder.h"

#include "tests/store/StoreTestSupport.h"

#include <QDir>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class StoreFileTypeTest : public StoreFolder {};

std::vector<std::string> Listing(const QString& folder) {
    std::vector<std::string> names;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        names.push_back(name.toStdString());
    return names;
}

TEST_F(StoreFileTypeTest, OnlyARegularFileOrNoneIsOpened) {
    const std::string fifo = Path("fifo.sqlite"), device = Path("null.sqlite"), dangling = Path("dangling.sqlite");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A null device of our own (the tests run as root): the one in /dev is left alone.
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
    std::filesystem::create_symlink(Path("target.sqlite"), dangling);
    std::filesystem::create_symlink(fifo, Path("to-fifo.sqlite"));
    const std::vector<std::string> before = Listing(folder.path());

    for (const std::string& path : {fifo, device, dangling, Path("to-fifo.sqlite")}) {
        SCOPED_TRACE(path);
        std::atomic<bool> done{false};
        bool available = true;
        std::string message;
        std::thread start([&] {
            SessionRecorder recorder(SqliteFile(path));
            available = recorder.StoreAvailable();
            message = recorder.OpenMessage();
            done = true;
        });
        // An open that waits for a writer on the FIFO is a failure, and is ended by one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(done) << "the start waits on the store";
        while (!done) {
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) close(writer);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        start.join();
        EXPECT_FALSE(available);
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_EQ(Listing(folder.path()), before);
    }
}

}  // namespace
