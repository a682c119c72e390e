#include "store/JournalCheck.h"

#include <QFile>
#include <QRandomGenerator>
#include <QString>

namespace {

constexpr uint32_t kWalMagic = 0x377f0682;  // the low bit: checksums of big-endian words
constexpr int kWalHeaderBytes = 32;
constexpr int kFrameHeaderBytes = 24;

uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t LittleEndian32(const unsigned char* p) {
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
}

// SQLite's running checksum over `bytes` (a multiple of 8) from (s1, s2).
void Checksum(const unsigned char* bytes, size_t size, bool bigEndian, uint32_t& s1, uint32_t& s2) {
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint32_t x0 = bigEndian ? BigEndian32(bytes + i) : LittleEndian32(bytes + i);
        const uint32_t x1 = bigEndian ? BigEndian32(bytes + i + 4) : LittleEndian32(bytes + i + 4);
        s1 += x0 + s2;
        s2 += x1 + s1;
    }
}

// A page size as SQLite's headers hold it (1 for 65536); 0 when it is none.
uint32_t PageSize(uint32_t field) {
    if (field == 1) return 65536;
    return field >= 512 && field <= 32768 && (field & (field - 1)) == 0 ? field : 0;
}

}  // namespace

int32_t NewStoreId() {
    int32_t id = 0;
    while (id == 0) id = static_cast<int32_t>(QRandomGenerator::system()->generate());
    return id;
}

std::optional<std::string> ForeignJournalFault(const std::string& databasePath) {
    QFile database(QString::fromStdString(databasePath));
    QFile journal(QString::fromStdString(databasePath + "-wal"));
    if (!journal.exists() || !database.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray header = database.read(100);
    if (header.size() < 100) return std::nullopt;  // a new store: nothing of it to lose
    const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
    const uint32_t pageSize = PageSize((uint32_t(h[16]) << 8) | h[17]);
    const uint32_t storeId = BigEndian32(h + 60);

    if (!journal.open(QIODevice::ReadOnly))
        return "its write-ahead journal cannot be read: " + journal.errorString().toStdString();
    const QByteArray walHeader = journal.read(kWalHeaderBytes);
    if (walHeader.size() < kWalHeaderBytes) return std::nullopt;  // SQLite takes it as empty
    const auto* w = reinterpret_cast<const unsigned char*>(walHeader.constData());
    const uint32_t magic = BigEndian32(w);
    if ((magic & ~1u) != kWalMagic) return std::nullopt;
    const bool bigEndian = (magic & 1u) != 0;
    uint32_t s1 = 0, s2 = 0;
    Checksum(w, 24, bigEndian, s1, s2);
    if (s1 != BigEndian32(w + 24) || s2 != BigEndian32(w + 28)) return std::nullopt;  // SQLite ignores it
    const uint32_t walPageSize = PageSize(BigEndian32(w + 8));
    if (walPageSize == 0) return std::nullopt;

    // The frames SQLite would take: those whose salts and running checksum hold, up to the last
    // commit among them. The last copy of page 1 among those is the header the store would have.
    QByteArray frame(kFrameHeaderBytes + static_cast<int>(walPageSize), '\0');
    QByteArray pageOne, committedPageOne;
    bool committed = false;
    while (journal.read(frame.data(), frame.size()) == frame.size()) {
        const auto* f = reinterpret_cast<const unsigned char*>(frame.constData());
        if (BigEndian32(f + 8) != BigEndian32(w + 16) || BigEndian32(f + 12) != BigEndian32(w + 20)) break;
        Checksum(f, 8, bigEndian, s1, s2);
        Checksum(f + kFrameHeaderBytes, walPageSize, bigEndian, s1, s2);
        if (s1 != BigEndian32(f + 16) || s2 != BigEndian32(f + 20)) break;
        if (BigEndian32(f) == 1) pageOne = frame.mid(kFrameHeaderBytes, 100);
        if (BigEndian32(f + 4) != 0) {  // a commit: the database's size in pages after it
            committed = true;
            committedPageOne = pageOne;
        }
    }
    if (!committed) return std::nullopt;
    const std::string whose = "its write-ahead journal (" + databasePath + "-wal) is another store's: ";
    if (walPageSize != pageSize) return whose + "pages of " + std::to_string(walPageSize) + " bytes";
    if (committedPageOne.isEmpty()) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(committedPageOne.constData());
    if (BigEndian32(p + 68) != BigEndian32(h + 68)) return whose + "another program's";
    // A store made before ids were kept has 0 until a program of this version writes to it.
    if (storeId != 0 && BigEndian32(p + 60) != storeId) return whose + "it holds another store id";
    return std::nullopt;
}
