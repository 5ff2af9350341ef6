// Damaged, hostile and unsupported files: each must end in a WorkbookError,
// never a crash, a hang or a huge allocation.
#include "compoundfile.h"
#include "workbook.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <functional>
#include <random>

using namespace mw::xls;

namespace {

// Reads a little-endian 32-bit value: the loop starts at the highest byte and shifts each lower
// one in, so bytes 01 02 03 04 give 0x04030201. A read that would run past either end gives
// 0xFFFFFFFF instead of touching memory outside the array.
quint32 get32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0xFFFFFFFF;
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uchar(b.at(at + i));
    return v;
}
void put32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }
// Sector ids count from the end of the 512-byte header and every sector is taken as 512 bytes, so
// sector 0 starts at offset 512 and sector 3 at 2048.
qsizetype sectorAt(quint32 id) { return qsizetype(id + 1) * 512; }

// Builds one record: a 4-byte header holding the type and the body length, then the body. The
// length field has only 16 bits, so a body must stay under 65536 bytes.
QByteArray record(quint16 type, const QByteArray& data)
{
    QByteArray r(4, '\0');
    qToLittleEndian(type, r.data());
    qToLittleEndian(quint16(data.size()), r.data() + 2);
    return r + data;
}

// A 16-byte BOF body whose first two fields are the version and the kind, with the rest zero. The
// cases use version 0x0600 for the BIFF8 streams and 0x0500 for the BIFF5 ones.
QByteArray bof(quint16 version, quint16 kind)
{
    QByteArray d(16, '\0');
    qToLittleEndian(version, d.data());
    qToLittleEndian(kind, d.data() + 2);
    return record(0x0809, d);
}

// A baseline that reads: 200 rows of non-ASCII text and numbers, so the file has several sectors
// for the edits and truncations below to land in.
QByteArray realWorkbook()
{
    Workbook wb;
    for (int r = 0; r < 200; ++r) {
        wb.firstSheet().setText(r, 0, QStringLiteral("line %1 \u00e9\u65e5").arg(r));
        wb.firstSheet().setNumber(r, 1, r * 1.5);
    }
    return wb.toBytes();
}

// Where the FAT entry of a sector is (the file's FAT fits in its first FAT sector).
qsizetype fatEntry(const QByteArray& file, quint32 id) { return sectorAt(get32(file, 0x4C)) + 4 * qsizetype(id); }
// The first sector of the root's first child stream.
quint32 streamStart(const QByteArray& file) { return get32(file, sectorAt(get32(file, 0x30)) + 128 + 0x74); }

// One damaged input. When messageHas is null, any WorkbookError passes; otherwise its message must
// contain that text.
struct Case
{
    const char* name;
    std::function<QByteArray()> make;
    const char* messageHas = nullptr;
};

} // namespace

TEST(HostileWorkbook, EachRaisesWorkbookError)
{
    const QByteArray real = realWorkbook();
    // The untouched file must read, or the edited copies below would prove nothing.
    ASSERT_NO_THROW(Workbook::fromBytes(real));
    // A globals BOF followed by an empty 0x000A record and no sheet at all.
    const QByteArray globalsOnly = bof(0x0600, 0x0005) + record(0x000A, {});

    const Case cases[] = {
        {"empty file", [] { return QByteArray(); }, "compound"},
        {"random bytes",
         [] {
             // Fixed seeds keep the random bytes the same on every run, so a failure can be
             // repeated.
             std::mt19937 gen(7);
             QByteArray b(20000, '\0');
             for (char& c : b)
                 c = char(gen());
             return b;
         },
         "compound"},
        {"signature then random bytes",
         [&] {
             std::mt19937 gen(11);
             // Keeps the real 8-byte compound file signature, so the reader gets past the
             // signature and must reject the random header fields and sectors behind it.
             QByteArray b = real.left(8);
             b.resize(8192);
             for (qsizetype i = 8; i < b.size(); ++i)
                 b[i] = char(gen());
             return b;
         }},
        {"truncated to the header", [&] { return real.left(512); }},
        {"truncated in the header", [&] { return real.left(300); }},
        {"truncated to half", [&] { return real.left(real.size() / 2); }},
        {"truncated by a sector", [&] { return real.left(real.size() - 512); }},
        {"truncated by a byte", [&] { return real.left(real.size() - 1); }},
        {"FAT cycle in the stream",
         [&] {
             QByteArray b = real;
             const quint32 start = streamStart(b);
             // Sets the FAT entry of the stream's second sector back to its first sector. If the
             // stream's sectors are consecutive, the chain then runs start, start+1, start, and so
             // on.
             put32(b, fatEntry(b, start + 1), start);
             return b;
         },
         "loops"},
        {"FAT entry pointing at itself",
         [&] {
             QByteArray b = real;
             // The stream's first sector names itself as its successor, which is a loop of length
             // one.
             put32(b, fatEntry(b, streamStart(b)), streamStart(b));
             return b;
         },
         "loops"},
        {"sector index out of range",
         [&] {
             QByteArray b = real;
             // The next sector of the stream lies far beyond the end of the file.
             put32(b, fatEntry(b, streamStart(b)), 0x00FFFFF0);
             return b;
         },
         "out of range"},
        {"directory sector out of range",
         [&] {
             QByteArray b = real;
             // The header field at 0x30, which streamStart reads as the directory's first sector,
             // now points far past the file.
             put32(b, 0x30, 0x7FFFFFF0);
             return b;
         }},
        {"FAT sector out of range",
         [&] {
             QByteArray b = real;
             put32(b, 0x4C, 0x10000);
             return b;
         }},
        {"huge FAT sector count",
         [&] {
             QByteArray b = real;
             // The FAT sector count is set near 2^32; the reader must refuse it rather than size
             // anything by it.
             put32(b, 0x2C, 0xFFFFFFF0);
             return b;
         }},
        {"DIFAT sector pointing at itself",
         [&] {
             // 109 header slots all name the real FAT sector; then a DIFAT sector chained to itself.
             QByteArray b = real + QByteArray(512 * 300, '\0'); // room for more than 109 FAT sectors
             const quint32 fat = get32(b, 0x4C);
             // The index the appended DIFAT sector will have: with sectorAt, offset b.size() is
             // sector b.size()/512 - 1. This holds only because the real file plus the padding is
             // a whole number of sectors.
             const quint32 self = quint32(b.size() / 512 - 1);
             QByteArray difat(512, '\0');
             // The first 127 slots list FAT sectors, and the last 4 bytes at 508 hold the next
             // DIFAT sector, which here is the sector itself.
             for (int j = 0; j < 127; ++j)
                 put32(difat, 4 * j, fat);
             put32(difat, 508, self);
             b += difat;
             for (int i = 0; i < 109; ++i)
                 put32(b, 0x4C + 4 * i, fat);
             // 246 FAT sectors are claimed, more than the 109 header slots plus 127 in one DIFAT
             // sector (236). The reader must follow the chain past the first DIFAT sector and
             // finds it pointing at itself.
             put32(b, 0x2C, 109 + 127 + 10); // more FAT sectors than one DIFAT sector lists
             put32(b, 0x44, self);
             put32(b, 0x48, 1);
             return b;
         },
         "loops"},
        {"stream size beyond the file",
         [&] {
             QByteArray b = real;
             // Field 0x78 of the same directory entry streamStart reads, the stream's size, is set
             // to 0x7FFFFFFF, far more bytes than the file holds.
             put32(b, sectorAt(get32(b, 0x30)) + 128 + 0x78, 0x7FFFFFFF);
             return b;
         }},
        {"mini FAT cycle",
         [] {
             // The 150 zero bytes lengthen the stream so that it spans more than one small sector.
             // The edit below then makes sector 1 its own successor.
             QByteArray stream = bof(0x0600, 0x0005) + record(0x000A, {});
             QByteArray b = cfb::writeCompound(QStringLiteral("Workbook"), stream + QByteArray(150, '\0'), true);
             put32(b, sectorAt(get32(b, 0x3C)) + 4, 1); // mini sector 1 -> 1
             return b;
         },
         "loops"},
        {"BIFF5 Book stream",
         [] { return cfb::writeCompound(QStringLiteral("Book"), bof(0x0500, 0x0005) + record(0x000A, {})); }, "BIFF8"},
        {"BIFF5 records in a Workbook stream",
         [] { return cfb::writeCompound(QStringLiteral("Workbook"), bof(0x0500, 0x0005) + record(0x000A, {})); },
         "BIFF8"},
        {"no Workbook stream", [] { return cfb::writeCompound(QStringLiteral("Other"), QByteArray(5000, 'x')); }},
        {"encrypted",
         [] {
             // Between BOF and EOF the only record is type 0x002F with a 54-byte body; the reader
             // must report encryption rather than read on.
             return cfb::writeCompound(QStringLiteral("Workbook"),
                                       bof(0x0600, 0x0005) + record(0x002F, QByteArray(54, '\1')) + record(0x000A, {}));
         },
         "encrypted"},
        {"globals without EOF", [] { return cfb::writeCompound(QStringLiteral("Workbook"), bof(0x0600, 0x0005)); }},
        {"record longer than the stream",
         [] {
             QByteArray s = bof(0x0600, 0x0005) + record(0x0031, QByteArray(20, '\0'));
             // Chopping 10 of the 20 body bytes leaves a record header that claims more bytes than
             // the stream still holds.
             s.chop(10);
             return cfb::writeCompound(QStringLiteral("Workbook"), s, true);
         }},
        {"no worksheet", [&] { return cfb::writeCompound(QStringLiteral("Workbook"), globalsOnly); }, "no worksheet"},
        {"sheet offset out of range",
         [] {
             // The first four bytes hold the sheet's stream offset, as the next case's comment
             // shows; it is set far past the stream's end.
             QByteArray sheetRef(9, '\0');
             qToLittleEndian(quint32(0x7FFFFFF0), sheetRef.data());
             sheetRef[6] = 1;
             sheetRef[8] = 'S';
             return cfb::writeCompound(QStringLiteral("Workbook"),
                                       bof(0x0600, 0x0005) + record(0x0085, sheetRef) + record(0x000A, {}));
         },
         "sheet offset"},
        {"shared string index out of range",
         [] {
             QByteArray globals = bof(0x0600, 0x0005);
             QByteArray sheetRef(9, '\0');
             sheetRef[6] = 1;
             sheetRef[8] = 'S';
             globals += record(0x0085, sheetRef) + record(0x000A, {});
             // The BOF record takes 20 bytes and the next record header 4 more, so the BOUNDSHEET
             // body, and its offset, starts at byte 24. The offset is set to where the sheet's BOF
             // is appended, so only the label is wrong.
             qToLittleEndian(quint32(globals.size()), globals.data() + 20 + 4); // the BOUNDSHEET offset
             QByteArray label(10, '\0');
             // The label names shared string 5, while this stream has no shared string table at
             // all.
             qToLittleEndian(quint32(5), label.data() + 6);
             return cfb::writeCompound(QStringLiteral("Workbook"),
                                       globals + bof(0x0600, 0x0010) + record(0x00FD, label) + record(0x000A, {}));
         },
         "shared string"},
        {"string claiming more characters than its record",
         [] {
             QByteArray sst(8, '\0');
             // The SST body's second 32-bit field is set to 1, and the bytes after it are a single
             // string whose header claims more than the record holds.
             qToLittleEndian(quint32(1), sst.data() + 4);
             sst += QByteArray("\xff\xff\x01", 3) + QByteArray(40, 'a');
             return cfb::writeCompound(QStringLiteral("Workbook"),
                                       bof(0x0600, 0x0005) + record(0x00FC, sst) + record(0x000A, {}));
         }},
        {"rich string whose runs run off the end",
         [] {
             QByteArray sst(8, '\0');
             qToLittleEndian(quint32(1), sst.data() + 4);
             sst += QByteArray("\x02\x00\x0c\xff\xff\xff\xff\xff\x7f", 9) + QByteArray("ab", 2);
             return cfb::writeCompound(QStringLiteral("Workbook"),
                                       bof(0x0600, 0x0005) + record(0x00FC, sst) + record(0x000A, {}));
         }},
    };
    // Each case builds its bytes fresh. A read that succeeds is reported by name, and an exception
    // of any other type escapes the loop and fails the test.
    for (const Case& c : cases) {
        try {
            (void)Workbook::fromBytes(c.make());
            ADD_FAILURE() << c.name << ": read without an error";
        } catch (const WorkbookError& e) {
            if (c.messageHas) {
                // The message is matched as a substring, ignoring case.
                EXPECT_TRUE(e.message().contains(QLatin1String(c.messageHas), Qt::CaseInsensitive))
                    << c.name << ": " << e.message().toStdString();
            }
        }
    }
}

// No prefix of a real workbook reads.
TEST(HostileWorkbook, EveryTruncationFails)
{
    const QByteArray real = realWorkbook();
    // Steps of 97 bytes, starting at 0, which is the empty file. 97 does not divide 512, so the
    // cuts fall at ever-different places inside sectors and records.
    for (qsizetype n = 0; n < real.size(); n += 97)
        EXPECT_THROW((void)Workbook::fromBytes(real.left(n)), WorkbookError) << n;
}
