/*
 * Reads and writes compound documents, the sector-based container that a workbook stream is stored
 * in. CompoundReader's constructor checks the header and loads everything a lookup needs: the
 * allocation table (from the header's slots and any DIFAT sector chain), the directory entries
 * and, when the root has one, the mini stream and its own table. After that, stream() finds a
 * named stream among the root's children and reads it from the mini stream when it is below the
 * cutoff, otherwise from regular sectors. Every chain walk checks sector indexes and loops, and
 * any inconsistency throws WorkbookError. writeCompound() builds a new file with 512-byte sectors
 * that holds one stream.
 */
#include "compoundfile.h"

#include "workbook.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace mw::xls::cfb {

namespace {

// An allocation table entry holds one of these values instead of a next sector; any index above
// kLastRegular is never a regular sector, and chain() relies on that.
constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
// Directory links use the same all-ones value to mean no sibling or child.
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr quint32 kLastRegular = 0xFFFFFFFA;
// The header holds the first 109 sector indexes of the allocation table; a larger table continues
// in DIFAT sectors.
constexpr int kHeaderDifatSlots = 109;
constexpr quint32 kMiniSectorSize = 64;
// Each directory entry is 128 bytes, so a 512-byte sector holds 4 entries and a 4096-byte sector
// holds 32.
constexpr int kEntrySize = 128;
constexpr quint8 kTypeStream = 2;
constexpr quint8 kTypeRoot = 5;

const uchar kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Compound documents are little-endian throughout.
quint16 get16(const uchar* p) { return qFromLittleEndian<quint16>(p); }
quint32 get32(const uchar* p) { return qFromLittleEndian<quint32>(p); }
quint64 get64(const uchar* p) { return qFromLittleEndian<quint64>(p); }

// Every structural inconsistency goes through here, so callers always see the same form of
// WorkbookError message.
[[noreturn]] void damaged(const char* what)
{
    throw WorkbookError(QStringLiteral("The workbook file is damaged (%1).").arg(QLatin1String(what)));
}

} // namespace

CompoundReader::CompoundReader(const QByteArray& file)
    : m_file(file)
{
    const auto* head = reinterpret_cast<const uchar*>(m_file.constData());
    // A file under 512 bytes cannot hold even the smallest header sector.
    if (m_file.size() < 512 || std::memcmp(head, kSignature, sizeof kSignature) != 0)
        throw WorkbookError(QStringLiteral("Not a workbook file: it is not a compound document."));
    // The sector size is stored as a power-of-two shift; only 9 (512 bytes) and 12 (4096 bytes)
    // are accepted.
    const quint16 shift = get16(head + 0x1E);
    if (shift != 9 && shift != 12)
        damaged("sector size");
    // Mini sectors must be 64 bytes (shift 6), which is the kMiniSectorSize that readMini()
    // assumes.
    if (get16(head + 0x20) != 6)
        damaged("mini sector size");
    m_sectorSize = 1u << shift;
    // The header takes a whole sector even with 4096-byte sectors. Worked example: a 5000-byte
    // file with 512-byte sectors has (5000 - 512) / 512 = 8 usable sectors, numbered 0 to 7.
    if (m_file.size() < qsizetype(m_sectorSize))
        damaged("truncated header");
    // Sector 0 starts right after the header sector; a partial last sector is not used.
    m_sectorCount = quint32((m_file.size() - m_sectorSize) / m_sectorSize);

    const quint32 fatCount = get32(head + 0x2C);
    const quint32 firstDirectory = get32(head + 0x30);
    m_miniCutoff = get32(head + 0x38);
    const quint32 firstMiniFat = get32(head + 0x3C);
    quint32 difat = get32(head + 0x44);
    // An empty table, or one with more sectors than the file has, is rejected; this check also
    // bounds the reservations below.
    if (fatCount == 0 || fatCount > m_sectorCount)
        damaged("allocation table size");

    // Where the allocation table's sectors are: 109 in the header, the rest in a chain of DIFAT sectors.
    QVector<quint32> fatSectors;
    fatSectors.reserve(fatCount);
    // Header slots beyond fatCount are not read.
    for (int i = 0; i < kHeaderDifatSlots && quint32(fatSectors.size()) < fatCount; ++i)
        fatSectors.append(get32(head + 0x4C + 4 * i));
    // Each DIFAT sector holds sectorSize/4 indexes, and its last one links to the next DIFAT
    // sector, which leaves 127 table indexes per 512-byte sector.
    const quint32 perDifat = m_sectorSize / 4 - 1;
    // Visited DIFAT sectors are marked, so a chain that points back to itself throws instead of
    // looping forever.
    std::vector<bool> seenDifat(m_sectorCount, false);
    while (quint32(fatSectors.size()) < fatCount) {
        if (difat >= m_sectorCount)
            damaged("allocation table index");
        if (seenDifat[difat])
            damaged("allocation table index loops");
        seenDifat[difat] = true;
        const uchar* p = sector(difat);
        for (quint32 j = 0; j < perDifat && quint32(fatSectors.size()) < fatCount; ++j)
            fatSectors.append(get32(p + 4 * j));
        difat = get32(p + 4 * perDifat);
    }
    // The table has one 32-bit entry per sector, which is 128 entries per 512-byte table sector.
    m_fat.reserve(qsizetype(fatCount) * (m_sectorSize / 4));
    for (quint32 id : fatSectors) {
        if (id >= m_sectorCount)
            damaged("allocation table sector");
        const uchar* p = sector(id);
        for (quint32 j = 0; j < m_sectorSize / 4; ++j)
            m_fat.append(get32(p + 4 * j));
    }

    // The directory.
    const QVector<quint32> dirChain = chain(firstDirectory, -1, m_fat, m_sectorCount);
    // The directory chain is read in full (wanted is -1); it is empty only when it starts at
    // end-of-chain.
    if (dirChain.isEmpty())
        damaged("no directory");
    m_entries.reserve(dirChain.size() * qsizetype(m_sectorSize / kEntrySize));
    // wideSizes chooses between reading each entry's size as 64 bits and reading only its low 32
    // bits.
    const bool wideSizes = shift == 12;
    for (quint32 id : dirChain) {
        const uchar* p = sector(id);
        for (quint32 k = 0; k < m_sectorSize / kEntrySize; ++k) {
            const uchar* e = p + k * kEntrySize;
            Entry entry;
            // The name length counts bytes and includes the terminating null, so 2 to 64 bytes
            // give 0 to 31 characters; any other length leaves the name empty.
            const quint16 nameBytes = get16(e + 0x40);
            if (nameBytes >= 2 && nameBytes <= 64 && nameBytes % 2 == 0) {
                // For example, nameBytes 18 gives 18 / 2 - 1 = 8 characters, with the null left
                // out.
                const int chars = nameBytes / 2 - 1;
                entry.name.resize(chars);
                for (int c = 0; c < chars; ++c)
                    entry.name[c] = QChar(get16(e + 2 * c));
            }
            // Only the type, the three tree links, the start sector and the size of each entry are
            // kept.
            entry.type = e[0x42];
            entry.left = get32(e + 0x44);
            entry.right = get32(e + 0x48);
            entry.child = get32(e + 0x4C);
            entry.start = get32(e + 0x74);
            // Old writers leave junk in the high half of the size with 512-byte sectors.
            entry.size = wideSizes ? get64(e + 0x78) : get32(e + 0x78);
            m_entries.append(entry);
        }
    }
    // Entry 0 must be the root storage; findInRoot() starts from its child link.
    if (m_entries.first().type != kTypeRoot)
        damaged("no root storage");

    // The mini stream lives in the root entry's chain; its allocation table in its own chain.
    const Entry& root = m_entries.first();
    // A root without size or start has no mini stream, so m_miniStream stays empty and readMini()
    // then throws for any small stream that is not empty.
    if (root.size > 0 && root.start != kEndOfChain) {
        // The mini stream is read like any regular stream, through the main allocation table.
        m_miniStream = readRegular(root.start, root.size);
        // Without a mini table chain, m_miniFat stays empty and chain() rejects every mini sector
        // index.
        if (firstMiniFat != kEndOfChain && firstMiniFat != kFree) {
            const QVector<quint32> miniFatChain = chain(firstMiniFat, -1, m_fat, m_sectorCount);
            m_miniFat.reserve(miniFatChain.size() * qsizetype(m_sectorSize / 4));
            for (quint32 id : miniFatChain) {
                const uchar* p = sector(id);
                for (quint32 j = 0; j < m_sectorSize / 4; ++j)
                    m_miniFat.append(get32(p + 4 * j));
            }
        }
    }
}

// Sector ids count from the end of the header, so sector n starts at byte (n + 1) * sectorSize:
// with 512-byte sectors, sector 0 starts at 512 and sector 3 at 2048.
const uchar* CompoundReader::sector(quint32 id) const
{
    // Callers have checked id < m_sectorCount.
    return reinterpret_cast<const uchar*>(m_file.constData()) + (qsizetype(id) + 1) * m_sectorSize;
}

// The sectors of a chain, at most `wanted` of them (all when negative). Sector
// indexes are checked against `limit`, and a chain longer than the table loops.
QVector<quint32> CompoundReader::chain(quint32 start, qint64 wanted, const QVector<quint32>& table, quint32 limit) const
{
    QVector<quint32> out;
    // The seen marks cover only indexes that are within both limit and the table; larger indexes
    // are rejected before seen is checked.
    std::vector<bool> seen(size_t(std::min<quint32>(limit, quint32(table.size()))), false);
    quint32 id = start;
    // The walk stops at end-of-chain or once wanted sectors are collected, so a chain longer than
    // the stream's size is cut short, not rejected.
    while (id != kEndOfChain && (wanted < 0 || out.size() < wanted)) {
        // Special values such as kFree or kFatSector inside a chain count as out of range.
        if (id > kLastRegular || id >= limit || id >= quint32(table.size()))
            damaged("sector index out of range");
        // Visiting a sector twice means the chain loops back on itself.
        if (seen[id])
            damaged("sector chain loops");
        seen[id] = true;
        out.append(id);
        id = table[id];
    }
    return out;
}

namespace {

// The first size bytes of a chain of sectors, each sectorSize long.
template <typename SectorData>
QByteArray gather(const QVector<quint32>& ids, quint64 size, quint64 sectorSize, SectorData data)
{
    QByteArray out;
    out.reserve(qsizetype(size));
    quint64 left = size;
    for (quint32 id : ids) {
        // The last sector gives only the bytes still needed: a 1300-byte stream over 512-byte
        // sectors takes 512, 512 and 276 bytes.
        const quint64 n = std::min<quint64>(left, sectorSize);
        out.append(data(id), qsizetype(n));
        left -= n;
    }
    return out;
}

} // namespace

QByteArray CompoundReader::readRegular(quint32 start, quint64 size) const
{
    // A stream larger than all sectors of the file together is rejected before its chain is walked
    // or memory is reserved.
    if (size > quint64(m_sectorCount) * m_sectorSize)
        damaged("stream larger than the file");
    // The sector count rounds up: 1300 bytes need (1300 + 511) / 512 = 3 sectors.
    const qint64 wanted = qint64((size + m_sectorSize - 1) / m_sectorSize);
    const QVector<quint32> ids = chain(start, wanted, m_fat, m_sectorCount);
    // A chain that ends early means the directory's size claims more data than the chain holds.
    if (ids.size() < wanted)
        damaged("stream shorter than its size");
    return gather(ids, size, m_sectorSize, [this](quint32 id) { return reinterpret_cast<const char*>(sector(id)); });
}

QByteArray CompoundReader::readMini(quint32 start, quint64 size) const
{
    // Only whole 64-byte mini sectors in the mini stream can be addressed; a partial one at the
    // end is ignored.
    const quint32 miniCount = quint32(m_miniStream.size() / kMiniSectorSize);
    if (size > quint64(miniCount) * kMiniSectorSize)
        damaged("stream larger than the mini stream");
    // For example, 100 bytes need (100 + 63) / 64 = 2 mini sectors.
    const qint64 wanted = qint64((size + kMiniSectorSize - 1) / kMiniSectorSize);
    const QVector<quint32> ids = chain(start, wanted, m_miniFat, miniCount);
    if (ids.size() < wanted)
        damaged("stream shorter than its size");
    // Mini sector n starts at byte n * 64 of the mini stream, with no header offset.
    return gather(ids, size, kMiniSectorSize,
                  [this](quint32 id) { return m_miniStream.constData() + qsizetype(id) * kMiniSectorSize; });
}

// The root storage's children form a tree through their left, right and child links.
int CompoundReader::findInRoot(const QString& name) const
{
    // seen stops an entry from being visited twice when sibling links form a cycle.
    QVector<bool> seen(m_entries.size(), false);
    // The search starts at the root's child and follows left and right links with a stack; child
    // links are not followed, so only entries directly inside the root are found.
    QVector<quint32> todo{m_entries.first().child};
    while (!todo.isEmpty()) {
        const quint32 i = todo.takeLast();
        // Missing links, indexes past the directory and repeat visits are skipped, not treated as
        // damage.
        if (i == kNoStream || i >= quint32(m_entries.size()) || seen[i])
            continue;
        seen[i] = true;
        const Entry& e = m_entries[i];
        // Names compare without regard to case, and the first matching stream in this depth-first
        // order is returned; an entry with the right name but another type is passed over, and its
        // siblings are still searched.
        if (e.type == kTypeStream && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
        todo.append(e.left);
        todo.append(e.right);
    }
    return -1;
}

bool CompoundReader::hasStream(const QString& name) const { return findInRoot(name) >= 0; }

QByteArray CompoundReader::stream(const QString& name) const
{
    const int i = findInRoot(name);
    if (i < 0)
        throw WorkbookError(QStringLiteral("The file has no \"%1\" stream.").arg(name));
    const Entry& e = m_entries[i];
    // An empty stream is returned without following any chain, whatever its start field says.
    if (e.size == 0)
        return QByteArray();
    // A stream below the header's cutoff lives in the mini stream; a stream at or above it lives
    // in regular sectors.
    return e.size < m_miniCutoff ? readMini(e.start, e.size) : readRegular(e.start, e.size);
}

namespace {

// These writers overwrite bytes in place, so out must already be long enough.
void put16(QByteArray& out, qsizetype at, quint16 v) { qToLittleEndian(v, out.data() + at); }
void put32(QByteArray& out, qsizetype at, quint32 v) { qToLittleEndian(v, out.data() + at); }

// Fills one 128-byte directory entry at byte offset at and leaves its left and right links empty;
// names are cut to 31 characters so that the length field, which counts the null, is at most 64
// bytes.
void putEntry(QByteArray& out, qsizetype at, const QString& name, quint8 type, quint32 child, quint32 start,
              quint32 size)
{
    for (int i = 0; i < name.size() && i < 31; ++i)
        put16(out, at + 2 * i, name[i].unicode());
    // For example, an 8-character name is recorded as (8 + 1) * 2 = 18 bytes.
    put16(out, at + 0x40, quint16((std::min<qsizetype>(name.size(), 31) + 1) * 2));
    out[at + 0x42] = char(type);
    out[at + 0x43] = 1; // black
    put32(out, at + 0x44, kNoStream);
    put32(out, at + 0x48, kNoStream);
    put32(out, at + 0x4C, child);
    put32(out, at + 0x74, start);
    put32(out, at + 0x78, size);
}

} // namespace

// Lays the file out in this order: the stream or mini-stream data from sector 0, the mini table,
// one directory sector, the allocation table, then any DIFAT sectors. The header, tables and
// directory are then filled in to match this layout.
QByteArray writeCompound(const QString& streamName, const QByteArray& data, bool useMiniStream)
{
    constexpr quint32 kSector = 512;
    constexpr quint32 kPerFat = kSector / 4;
    constexpr quint32 kPerDifat = kPerFat - 1;
    // Only data under 4096 bytes can go into the mini stream, which matches the 4096-byte cutoff
    // written into the header.
    const bool mini = useMiniStream && data.size() < 4096;
    // The stream's size is written as a 32-bit field, so larger data is refused here.
    if (quint64(data.size()) >= 0xFFFFF000u)
        throw WorkbookError(QStringLiteral("The workbook is too large to write."));

    QByteArray payload = data; // what goes into regular sectors: the stream or the mini stream
    quint32 streamSize = quint32(data.size());
    quint32 miniSectors = 0;
    if (mini) {
        // The mini stream is padded to whole 64-byte mini sectors: 100 bytes become 2 mini
        // sectors, or 128 bytes.
        miniSectors = quint32((data.size() + kMiniSectorSize - 1) / kMiniSectorSize);
        payload.resize(qsizetype(miniSectors) * kMiniSectorSize, '\0');
    } else if (payload.size() < 4096) {
        payload.resize(4096, '\0');
        streamSize = 4096;
    }
    // For example, a 4096-byte payload takes 4096 / 512 = 8 sectors.
    const quint32 dataSectors = quint32((payload.size() + kSector - 1) / kSector);
    // Each mini sector needs one 4-byte entry in the mini table: 2 mini sectors need (8 + 511) /
    // 512 = 1 table sector.
    const quint32 miniFatSectors = mini ? (miniSectors * 4 + kSector - 1) / kSector : 0;
    const quint32 dirSectors = 1;
    quint32 fatSectors = 1;
    quint32 difatSectors = 0;
    // The allocation table must cover every sector, including its own sectors and the DIFAT
    // sectors, so the counts grow until they stop changing. For example, 8 data sectors, 1
    // directory sector and 1 table sector make 10, which needs one table sector, so the loop ends
    // on the first pass.
    for (;;) {
        const quint32 total = dataSectors + miniFatSectors + dirSectors + fatSectors + difatSectors;
        const quint32 needFat = (total + kPerFat - 1) / kPerFat;
        const quint32 needDifat =
            needFat > kHeaderDifatSlots ? (needFat - kHeaderDifatSlots + kPerDifat - 1) / kPerDifat : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        // The counts only ever grow, so the loop ends.
        fatSectors = std::max(fatSectors, needFat);
        difatSectors = std::max(difatSectors, needDifat);
    }
    // The regions follow one another with no gaps.
    const quint32 firstMiniFat = dataSectors;
    const quint32 firstDir = firstMiniFat + miniFatSectors;
    const quint32 firstFat = firstDir + dirSectors;
    const quint32 firstDifat = firstFat + fatSectors;
    const quint32 totalSectors = firstDifat + difatSectors;

    // The extra sector is the header; the buffer starts zero-filled, so any field that is not set
    // reads as zero.
    QByteArray out(qsizetype(totalSectors + 1) * kSector, '\0');
    // Header.
    std::memcpy(out.data(), kSignature, sizeof kSignature);
    // The header fields go at the same offsets CompoundReader reads, including the shifts 9 and 6
    // that it accepts.
    put16(out, 0x18, 0x003E);
    put16(out, 0x1A, 3);
    put16(out, 0x1C, 0xFFFE);
    put16(out, 0x1E, 9);
    put16(out, 0x20, 6);
    put32(out, 0x2C, fatSectors);
    put32(out, 0x30, firstDir);
    // This is the mini-stream cutoff, and the mini decision above uses the same value.
    put32(out, 0x38, 4096);
    put32(out, 0x3C, mini ? firstMiniFat : kEndOfChain);
    put32(out, 0x40, miniFatSectors);
    // The DIFAT chain start is set only when DIFAT sectors exist.
    put32(out, 0x44, difatSectors ? firstDifat : kEndOfChain);
    put32(out, 0x48, difatSectors);
    // The first fatSectors header slots list the table sectors in order, and the remaining slots
    // are free.
    for (int i = 0; i < kHeaderDifatSlots; ++i)
        put32(out, 0x4C + 4 * i, quint32(i) < fatSectors ? firstFat + quint32(i) : kFree);

    // This is the same mapping as CompoundReader::sector(): sector ids count from the end of the
    // header.
    const auto at = [](quint32 id) { return qsizetype(id + 1) * kSector; };
    // The payload fills the sectors from 0 onward; the padding after it is already zero.
    std::memcpy(out.data() + at(0), payload.constData(), size_t(payload.size()));

    // The allocation table.
    const auto setFat = [&](quint32 id, quint32 next) { put32(out, at(firstFat) + 4 * qsizetype(id), next); };
    // Entries past the last used sector are marked free; the calls below set every entry before
    // that point.
    for (quint32 id = totalSectors; id < fatSectors * kPerFat; ++id)
        setFat(id, kFree);
    // chainUp links count consecutive sectors, starting at first, into one chain that ends with
    // kEndOfChain; a count of 0 writes nothing.
    const auto chainUp = [&](quint32 first, quint32 count) {
        for (quint32 k = 0; k < count; ++k)
            setFat(first + k, k + 1 < count ? first + k + 1 : kEndOfChain);
    };
    chainUp(0, dataSectors);
    chainUp(firstMiniFat, miniFatSectors);
    chainUp(firstDir, dirSectors);
    // Table sectors and DIFAT sectors are given their marker values, not chained.
    for (quint32 k = 0; k < fatSectors; ++k)
        setFat(firstFat + k, kFatSector);
    for (quint32 k = 0; k < difatSectors; ++k)
        setFat(firstDifat + k, kDifatSector);

    // DIFAT sectors for the FAT sectors beyond the header's 109.
    for (quint32 k = 0; k < difatSectors; ++k) {
        const qsizetype base = at(firstDifat + k);
        for (quint32 j = 0; j < kPerDifat; ++j) {
            // n counts the table sectors past those listed in the header, so DIFAT sector 0 lists
            // table sectors 109 to 235.
            const quint32 n = kHeaderDifatSlots + k * kPerDifat + j;
            put32(out, base + 4 * j, n < fatSectors ? firstFat + n : kFree);
        }
        // The last slot of each DIFAT sector links to the next one.
        put32(out, base + 4 * kPerDifat, k + 1 < difatSectors ? firstDifat + k + 1 : kEndOfChain);
    }

    // The mini allocation table: one chain.
    if (mini) {
        const qsizetype base = at(firstMiniFat);
        // Mini sectors 0 to miniSectors-1 form one chain, and the rest of the mini table is free:
        // for 2 mini sectors the entries are 1, end-of-chain, then free.
        for (quint32 j = 0; j < miniFatSectors * kPerFat; ++j)
            put32(out, base + 4 * j, j < miniSectors ? (j + 1 < miniSectors ? j + 1 : kEndOfChain) : kFree);
    }

    // The directory: root, the stream, two unused entries.
    const qsizetype dir = at(firstDir);
    // The root's child is entry 1, which is the only stream; the root owns a mini stream starting
    // at sector 0 only when the data went into it.
    putEntry(out, dir, QStringLiteral("Root Entry"), kTypeRoot, 1, mini ? 0 : kEndOfChain,
             mini ? quint32(payload.size()) : 0);
    // The stream starts at sector 0 either way: mini sector 0 or regular sector 0.
    putEntry(out, dir + kEntrySize, streamName, kTypeStream, kNoStream, 0, streamSize);
    // Entries 2 and 3 fill out the directory sector; their links are set to none, and their type
    // stays zero.
    for (int k = 2; k < 4; ++k) {
        put32(out, dir + k * kEntrySize + 0x44, kNoStream);
        put32(out, dir + k * kEntrySize + 0x48, kNoStream);
        put32(out, dir + k * kEntrySize + 0x4C, kNoStream);
    }
    return out;
}

} // namespace mw::xls::cfb
