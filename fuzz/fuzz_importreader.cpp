// Arbitrary bytes through the import line reader and the import file source.
// The first bytes choose the layout, the kind and the line ends, the rest is the
// line; the same bytes are also read back as an import file (its LFs made CRs or
// CR LFs when the line-end byte says so). Every value the reader gives goes
// through the identifier rule and is shown escaped, NULs and control characters
// included.

#include "import/importreader.h"
#include "shared/clock.h"
#include "shared/codepage.h"
#include "shared/identifiers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

// 54 starts/lengths, skip, kind, list selector, purge days, line ends
constexpr std::size_t kLayoutBytes = 56 + 3;

// Escaped text holds no control character, and the identifier rule refuses
// every value with one.
void checkValue(const QString& value)
{
    for (const QChar c : mw::printableText(value))
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            __builtin_trap();
    for (const QChar c : value)
        if ((c.unicode() < 0x20 || c.unicode() == 0x7f) && mw::isSafeIdentifier(value))
            __builtin_trap();
}

void checkValues(const mw::ImportReader& reader)
{
    const mw::TImportApplicantData& a = reader.ApplicantData;
    const mw::TImportReqData& r = reader.ReqData;
    for (const QString* v :
         {&a.AppID,      &a.Name,    &a.Soc,       &a.Phone,         &a.Address1,  &a.Address2,    &a.Address3,
          &a.Address4,   &a.City,    &a.State,     &a.Zip,           &a.PurgeDate, &a.AppliedDate, &a.RIFExpire,
          &r.Number,     &r.Contact, &r.PostingID, &r.PositionTitle, &r.FTE,       &r.JobCode,     &r.Department,
          &r.DatePosted, &r.Phone,   &r.EMail,     &r.Mail})
        checkValue(*v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kLayoutBytes)
        return 0;
    mw::TImportData layout;
    for (int i = 0; i < 54; ++i) {
        // Small values mostly; the top bit gives a far-away or negative position.
        const int b = data[i];
        layout.*mw::TImportData::Numbers[i].member = (b & 0x80) ? (b & 1 ? -(b & 0x7F) : (b & 0x7F) * 1000) : b & 0x3F;
    }
    layout.LinesToSkip = data[54] & 7;
    const int kind = data[55] % 3;
    layout.PurgeDays = static_cast<std::int8_t>(data[57]) * 1000;
    const char* const lists[] = {"", "A;B", "A;;B", ";", "V; x;"};
    layout.VetCodes = QString::fromLatin1(lists[data[56] % 5]);
    layout.AppRIFCodes = QString::fromLatin1(lists[(data[56] / 5) % 5]);

    const char* rest = reinterpret_cast<const char*>(data + kLayoutBytes);
    const auto restSize = static_cast<qsizetype>(size - kLayoutBytes);

    mw::ImportReader reader(layout);
    reader.ImportKind = kind;
    mw::Clock::setToday(QDate(2026, 1, 1));
    mw::decodeWindows1252(rest, restSize, reader.DataLine);
    reader.ExtractData();
    reader.ExtractData(); // storage reused from the first pass
    checkValues(reader);
    (void)mw::ImportReader::ConvertDateTommddyyyy(reader.DataLine);
    for (int n = -1; n < 4; ++n) {
        QString v;
        reader.ReadDelimitedData(n, v);
        (void)reader.ReadDataLine(n, n * 3);
    }

    // The same bytes as a file: every byte must come back, less the line ends.
    QByteArray bytes(rest, restSize);
    if (data[58] % 3 == 1)
        bytes.replace('\n', '\r'); // lines ending in CR alone
    else if (data[58] % 3 == 2)
        bytes.replace("\n", "\r\n");
    static const QString path =
        QDir::tempPath() + QStringLiteral("/mw_fuzz_import_%1.txt").arg(QCoreApplication::applicationPid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }
    mw::ImportFile file(path, 0);
    if (!file.open())
        return 0;
    QString line;
    qsizetype chars = 0;
    qint64 lines = 0;
    while (file.readLine(line)) {
        chars += line.size();
        ++lines;
        reader.DataLine = line;
        reader.ExtractData();
        checkValues(reader);
    }
    const qsizetype total = bytes.size();
    if (total <= mw::ImportFile::MaxLineBytes && (file.failed() || file.changed()))
        __builtin_trap();
    // A file (of less than a block) has lines ending in CR alone when it holds CRs and no LF.
    const bool crAlone = !bytes.contains('\n') && bytes.contains('\r');
    if (lines > 0 && file.lineEnd() != (crAlone ? '\r' : '\n'))
        __builtin_trap();
    const qsizetype ends = bytes.count(crAlone ? '\r' : '\n');
    if (crAlone) {
        // Every CR ends a line, and is all that is removed.
        if (chars + ends != total || lines < ends || lines > ends + 1)
            __builtin_trap();
        return 0;
    }
    // Characters given + removed line ends (each LF, and at most one CR per line) = bytes.
    if (chars + ends > total || chars + ends + lines < total)
        __builtin_trap();
    if (lines < ends || lines > ends + 1)
        __builtin_trap();
    return 0;
}
