// Cell records our writer never makes but other programs do: RK and MULRK
// numbers, MULBLANK, LABEL, BOOLERR, formulas with their cached results, and
// shared strings with rich-text runs and phonetic data cut across CONTINUE
// records where the character width changes.
#include "compoundfile.h"
#include "workbook.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cstring>

using namespace mw::xls;

namespace {

// Builds an Excel binary workbook stream by hand, record by record, wraps it in a compound file
// and checks what the reader makes of it. Bytes appends little-endian integers, doubles, and raw
// or UTF-16 text to one buffer. record puts a type and length in front of such a buffer, and bof
// and the rk helpers build on it. crafted writes the globals substream and then one sheet
// substream. The test reads every cell back by position, text, format index and kind.
class Bytes
{
public:
    Bytes& u8(quint8 v)
    {
        b.append(char(v));
        return *this;
    }
    Bytes& u16(quint16 v)
    {
        char x[2];
        qToLittleEndian(v, x);
        b.append(x, 2);
        return *this;
    }
    Bytes& u32(quint32 v)
    {
        char x[4];
        qToLittleEndian(v, x);
        b.append(x, 4);
        return *this;
    }
    Bytes& f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char x[8];
        qToLittleEndian(bits, x);
        b.append(x, 8);
        return *this;
    }
    Bytes& latin1(const char* s)
    {
        b.append(s);
        return *this;
    }
    Bytes& wide(const QString& s)
    {
        for (QChar c : s)
            u16(c.unicode());
        return *this;
    }
    QByteArray b;
};

// Each record is a two-byte type and a two-byte body length, both little-endian, followed by the
// body; an empty body gives just the four header bytes, as the EOF records here use.
QByteArray record(quint16 type, const Bytes& data) { return Bytes().u16(type).u16(quint16(data.b.size())).b + data.b; }

// The body is the version word 0x0600, the substream kind and twelve zero bytes, 16 in all, so
// each bof call makes a 20-byte record; kind 0x0005 opens the globals here, 0x0010 the sheet and
// 0x0020 the embedded chart.
QByteArray bof(quint16 kind) { return record(0x0809, Bytes().u16(0x0600).u16(kind).u32(0).u32(0).u32(0)); }

// The low two bits are flags: bit 1 marks a signed integer kept in the upper 30 bits, so
// rkInteger(-5) gives 0xFFFFFFEE and shifting back arithmetically returns -5.
quint32 rkInteger(qint32 v) { return (quint32(v) << 2) | 0x02; }
// Bit 0 also set divides the value by 100: rkHundredths(123) reads as 1.23 and rkHundredths(-1) as
// -0.01, as the expectations below check.
quint32 rkHundredths(qint32 v) { return (quint32(v) << 2) | 0x03; }
// Keeps the top 32 bits of the double with both flag bits clear, which is exact only when its low
// 32 bits are zero: 0.5 is 0x3FE0000000000000, giving 0x3FE00000.
quint32 rkDouble(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    return quint32(bits >> 32);
}

// The first five characters fit one byte each and the five Greek ones do not, so this string must
// switch to two-byte characters where it crosses into a CONTINUE.
const QString kRich = QStringLiteral("Caf\u00e9 \u03a9\u03bc\u03ad\u03b3\u03b1");

QByteArray crafted()
{
    // Shared strings: "plain"; then kRich with 2 runs and 6 bytes of phonetic
    // data. Its first 5 characters ("Café ", one byte each) end the SST record;
    // the rest goes on two bytes each in a CONTINUE; its runs and phonetic data
    // are cut by another CONTINUE (no option byte there: they are not characters);
    // a last string follows, begun in that third record.
    const Bytes sst = Bytes()
                          .u32(3)
                          .u32(3)
                          .u16(5)
                          .u8(0)
                          .latin1("plain")
                          .u16(quint16(kRich.size()))
                          .u8(0x0C)
                          .u16(2)
                          .u32(6)
                          .latin1("Caf\xe9 ");
    // The option byte 0x01 resumes the characters at two bytes each; after the five wide
    // characters come the first run (character 0, font 1) and only the first half of the second
    // run (character 3), which cont2 finishes.
    const Bytes cont1 = Bytes().u8(0x01).wide(kRich.mid(5)).u16(0).u16(1).u16(3);
    // Starts with no option byte, since the cut falls inside the runs: the second run's font 2,
    // then the six phonetic bytes the SST header announced, then the third string, length 4,
    // option 0, "last".
    const Bytes cont2 = Bytes().u16(2).u8(0xAA).u8(0xBB).u32(0xDDCCBBAA).u16(4).u8(0).latin1("last");

    QByteArray globals = bof(0x0005);
    globals += record(0x0042, Bytes().u16(1252));
    // The sheet record's body opens with the sheet's offset in the stream; sheetRef points past
    // the record header at that field, here 20 + 6 + 4 = 30, and it is patched once the globals
    // are complete.
    const qsizetype sheetRef = globals.size() + 4;
    globals += record(0x0085, Bytes().u32(0).u8(0).u8(0).u8(4).u8(0).latin1("Data"));
    globals += record(0x00FC, sst) + record(0x003C, cont1) + record(0x003C, cont2);
    globals += record(0x000A, Bytes());
    // The globals' final size is where the sheet's BOF starts, because globals and sheet are
    // joined with nothing between them.
    qToLittleEndian(quint32(globals.size()), globals.data() + sheetRef);

    QByteArray sheet = bof(0x0010);
    // Rows 0 to 8 and columns 0 to 4, end exclusive, matching the rowCount 8 and columnCount 4 the
    // test expects.
    sheet += record(0x0200, Bytes().u32(0).u32(8).u16(0).u16(4).u16(0));
    // Row, column, format index, then an index into the shared strings: 0, 1 and 2 pick "plain",
    // kRich and "last".
    sheet += record(0x00FD, Bytes().u16(0).u16(0).u16(16).u32(0));
    sheet += record(0x00FD, Bytes().u16(0).u16(1).u16(17).u32(1));
    sheet += record(0x00FD, Bytes().u16(0).u16(2).u16(15).u32(2));
    // Text held in the cell record itself: length 3, option 0x01, then three UTF-16 characters.
    sheet += record(0x0204, Bytes().u16(1).u16(0).u16(18).u16(3).u8(1).wide(QStringLiteral("\u00d1\u65e5x")));
    sheet += record(0x027E, Bytes().u16(2).u16(0).u16(19).u32(rkInteger(-5)));
    sheet += record(0x027E, Bytes().u16(2).u16(1).u16(19).u32(rkHundredths(123)));
    // One row, a first column of 1, then a format and an RK value for each of columns 1, 2 and 3,
    // closed by the last column, 3.
    sheet += record(0x00BD, Bytes()
                                .u16(3)
                                .u16(1)
                                .u16(20)
                                .u32(rkDouble(0.5))
                                .u16(21)
                                .u32(rkInteger(70000))
                                .u16(22)
                                .u32(rkHundredths(-1))
                                .u16(3));
    // Row 4, first column 2, one format index for each blank cell, last column 3.
    sheet += record(0x00BE, Bytes().u16(4).u16(2).u16(23).u16(24).u16(3));
    // Value, then a flag: flag 0 makes the value a boolean (1 reads TRUE), flag 1 an error code,
    // read as #N/A for 0x2A.
    sheet += record(0x0205, Bytes().u16(5).u16(0).u16(15).u8(1).u8(0));
    sheet += record(0x0205, Bytes().u16(5).u16(1).u16(15).u8(0x2A).u8(1));
    // Formulas: number, text (in the STRING after a SHRFMLA), boolean, error, empty text.
    sheet += record(0x0006, Bytes().u16(6).u16(0).u16(25).f64(2.5).u16(0).u32(0).u16(0));
    // The eight result bytes end in 0xFFFF, which marks a non-numeric cached result; their first
    // byte picks the kind, here 0 for text carried by a following STRING record.
    sheet += record(0x0006,
                    Bytes().u16(6).u16(1).u16(26).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u16(0xFFFF).u16(0).u32(0).u16(0));
    // Sits between the formula and its STRING; the reader must pass over it and still give the
    // text "fx" to cell 6,1.
    sheet += record(0x04BC, Bytes().u32(0).u16(0));
    sheet += record(0x0207, Bytes().u16(2).u8(0).latin1("fx"));
    // Kind 1 with a third byte of 1 caches TRUE; in the next records kind 2 caches error 0x07,
    // read as #DIV/0!, and kind 3 an empty text with no STRING record.
    sheet += record(0x0006,
                    Bytes().u16(6).u16(2).u16(27).u8(1).u8(0).u8(1).u8(0).u8(0).u8(0).u16(0xFFFF).u16(0).u32(0).u16(0));
    sheet += record(
        0x0006, Bytes().u16(6).u16(3).u16(27).u8(2).u8(0).u8(0x07).u8(0).u8(0).u8(0).u16(0xFFFF).u16(0).u32(0).u16(0));
    sheet += record(0x0006,
                    Bytes().u16(7).u16(0).u16(27).u8(3).u8(0).u8(0).u8(0).u8(0).u8(0).u16(0xFFFF).u16(0).u32(0).u16(0));
    // An embedded chart: its records are not the sheet's.
    sheet += bof(0x0020) + record(0x0203, Bytes().u16(9).u16(9).u16(15).f64(99)) + record(0x000A, Bytes());
    sheet += record(0x000A, Bytes());
    return globals + sheet;
}

} // namespace

TEST(ForeignRecords, CellsOfEveryKindRead)
{
    const Workbook wb = Workbook::fromBytes(cfb::writeCompound(QStringLiteral("Workbook"), crafted()));
    const Sheet& s = wb.firstSheet();
    EXPECT_EQ(s.name, QStringLiteral("Data"));
    EXPECT_EQ(s.rowCount(), 8);
    EXPECT_EQ(s.columnCount(), 4);

    struct Expect
    {
        int row;
        int column;
        const char16_t* text;
        quint16 format;
        Cell::Kind kind;
    };
    const Expect cases[] = {
        {0, 0, u"plain", 16, Cell::Kind::Text},
        {0, 1, u"Caf\u00e9 \u03a9\u03bc\u03ad\u03b3\u03b1", 17, Cell::Kind::Text},
        {0, 2, u"last", 15, Cell::Kind::Text},
        {1, 0, u"\u00d1\u65e5x", 18, Cell::Kind::Text},
        {2, 0, u"-5", 19, Cell::Kind::Number},
        {2, 1, u"1.23", 19, Cell::Kind::Number},
        {3, 1, u"0.5", 20, Cell::Kind::Number},
        {3, 2, u"70000", 21, Cell::Kind::Number},
        {3, 3, u"-0.01", 22, Cell::Kind::Number},
        {4, 2, u"", 23, Cell::Kind::Blank},
        {4, 3, u"", 24, Cell::Kind::Blank},
        {5, 0, u"TRUE", 15, Cell::Kind::Boolean},
        {5, 1, u"#N/A", 15, Cell::Kind::Error},
        {6, 0, u"2.5", 25, Cell::Kind::Number},
        {6, 1, u"fx", 26, Cell::Kind::Text},
        {6, 2, u"TRUE", 27, Cell::Kind::Boolean},
        {6, 3, u"#DIV/0!", 27, Cell::Kind::Error},
        {7, 0, u"", 27, Cell::Kind::Text},
    };
    for (const Expect& e : cases) {
        const Cell* c = s.cell(e.row, e.column);
        ASSERT_NE(c, nullptr) << e.row << "," << e.column;
        EXPECT_EQ(s.text(e.row, e.column), QString::fromUtf16(e.text)) << e.row << "," << e.column;
        EXPECT_EQ(s.format(e.row, e.column), e.format) << e.row << "," << e.column;
        EXPECT_EQ(c->kind, e.kind) << e.row << "," << e.column;
    }
    // No record writes row 1, column 1, so the reader must leave that position without a cell.
    EXPECT_EQ(s.cell(1, 1), nullptr);
    EXPECT_EQ(s.cell(9, 9), nullptr); // in the embedded chart
}
