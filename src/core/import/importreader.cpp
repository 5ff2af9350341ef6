/*
 * Turns the lines of an import file into applicant and requisition values. ImportFile reads the
 * file in blocks of 1 MiB, splits them into lines at LF, CRLF or a lone CR, decodes each line from
 * Windows-1252, and fails when the file's size or modification time changes while it is read.
 * ImportReader takes each decoded line as DataLine: ExtractData reads every value the layout
 * places, from fixed columns when a length is given and from a tab-separated field otherwise, then
 * rewrites dates into m/d/yyyy form and sets the date, flag and purge defaults. The cached tab
 * positions belong to one line, and ExtractData resets them before it reads. Today's date, the
 * default purge date and the upper-cased code are kept across lines to spare allocations.
 */
#include "import/importreader.h"

#include "shared/clock.h"
#include "shared/codepage.h"
#include "shared/datetext.h"
#include "shared/identifiers.h"
#include "shared/progress.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mw {

namespace {

// Makes dst hold the characters of src, reusing dst's storage when it is its own.
void setText(QString& dst, QStringView src)
{
    // A shared or too small dst gets fresh storage; otherwise the characters are copied into its
    // own buffer, using memmove so that a src viewing dst's own characters is still copied
    // correctly.
    if (!dst.isDetached() || src.size() > dst.capacity()) {
        dst = src.toString();
        return;
    }
    if (dst.size() != src.size())
        dst.resize(src.size());
    if (!src.isEmpty())
        std::memmove(dst.data(), src.data(), size_t(src.size()) * sizeof(QChar));
}

void clearText(QString& s)
{
    // A string with a buffer of its own keeps that buffer for the next line; a shared one is let
    // go rather than changed.
    if (s.isDetached())
        s.resize(0);
    else
        s = QString();
}

// Blanks (the space character only) removed from both ends.
QStringView trimBlanks(QStringView v)
{
    const char16_t* b = v.utf16();
    const char16_t* e = b + v.size();
#ifdef __SSE2__
    // Fixed columns are padded with runs of blanks: skip eight at a time.
    const __m128i blank = _mm_set1_epi16(u' ');
    // Example: two letters followed by ten blanks; the last eight are all blanks and go in one
    // step, which leaves four characters for the loops below, and those drop two more.
    while (e - b >= 8 && _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e - 8)),
                                                           blank)) == 0xFFFF)
        e -= 8;
    while (e - b >= 8 &&
           _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), blank)) == 0xFFFF)
        b += 8;
#endif
    while (b < e && *b == u' ')
        ++b;
    while (e > b && e[-1] == u' ')
        --e;
    return QStringView(b, e - b);
}

// A tab field as given: blanks trimmed, then one leading and one trailing double quote removed.
QStringView unquote(QStringView field)
{
    // Blanks are trimmed before the quotes come off, so blanks inside the quotes are kept; a field
    // that is a single quote alone becomes empty.
    field = trimBlanks(field);
    if (field.startsWith(u'"'))
        field = field.sliced(1);
    if (!field.isEmpty() && field.endsWith(u'"'))
        field.chop(1);
    return field;
}

int digitRun(QStringView v, qsizetype& pos, int maxDigits, int& digits)
{
    int value = 0;
    digits = 0;
    // Reads at most maxDigits + 1 digits, so a run one digit too long still shows in digits and
    // the caller's count check refuses it.
    while (pos < v.size() && v[pos] >= u'0' && v[pos] <= u'9' && digits <= maxDigits) {
        value = value * 10 + (v[pos].unicode() - u'0');
        ++pos;
        ++digits;
    }
    return value;
}

const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");
const QString kNul = QStringLiteral("Nul");

} // namespace

// ---------------------------------------------------------------- ImportReader

QDate ImportReader::readShortDate(QStringView text)
{
    qsizetype pos = 0;
    int n = 0;
    const int m = digitRun(text, pos, 2, n);
    // Only month/day/year is accepted, with one or two digits each for month and day, exactly four
    // for the year and nothing after; a three-digit month or a trailing blank gives an invalid
    // date.
    if (n < 1 || n > 2 || pos >= text.size() || text[pos] != u'/')
        return {};
    ++pos;
    const int d = digitRun(text, pos, 2, n);
    if (n < 1 || n > 2 || pos >= text.size() || text[pos] != u'/')
        return {};
    ++pos;
    const int y = digitRun(text, pos, 4, n);
    if (n != 4 || pos != text.size())
        return {};
    return QDate(y, m, d); // invalid for a day that does not exist
}

void ImportReader::readColumns(int start, int count, QString& value) const
{
    // start is one-based, and a start below 1 counts as 1. Example: on a ten-character line, start
    // 8 and count 5 give from 7 and n 3, so the last three characters are read and trimmed.
    const qsizetype from = start < 1 ? 0 : qsizetype(start) - 1;
    if (count <= 0 || from >= DataLine.size()) {
        clearText(value);
        return;
    }
    const qsizetype n = std::min<qsizetype>(count, DataLine.size() - from);
    setText(value, trimBlanks(QStringView(DataLine).sliced(from, n)));
}

QString ImportReader::ReadDataLine(int start, int count) const
{
    QString value;
    readColumns(start, count, value);
    return value;
}

void ImportReader::ReadDelimitedData(int fieldNumber, QString& value) const
{
    // A field number below 1 leaves value as it was, and a field past the last tab empties it;
    // this function finds the tabs again on every call, unlike delimitedField.
    if (fieldNumber <= 0)
        return;
    const QStringView line(DataLine);
    qsizetype begin = 0;
    for (int tabs = 1; tabs < fieldNumber; ++tabs) {
        const qsizetype t = line.indexOf(u'\t', begin);
        if (t < 0) {
            clearText(value);
            return;
        }
        begin = t + 1;
    }
    qsizetype end = line.indexOf(u'\t', begin);
    if (end < 0)
        end = line.size();
    setText(value, unquote(line.sliced(begin, end - begin)));
}

QDate ImportReader::today() const
{
    // When Clock is set, its day is returned on every call; the system day is looked up at most
    // once a second and kept in m_clockDay.
    if (Clock::isSet())
        return Clock::today();
    // Asking the system costs a look at the time zone; once a second is often enough.
    if (!m_clockDay.isValid() || !m_clockAge.isValid() || m_clockAge.elapsed() >= 1000) {
        m_clockDay = Clock::today();
        m_clockAge.start();
    }
    return m_clockDay;
}

void ImportReader::delimitedField(int fieldNumber, QString& value)
{
    // The tab positions are found once per line; ExtractData clears m_tabsRead so that the next
    // line's tabs are found afresh.
    if (!m_tabsRead) {
        m_tabs.clear();
        const auto* c = reinterpret_cast<const char16_t*>(DataLine.constData());
        const qsizetype n = DataLine.size();
        qsizetype i = 0;
#ifdef __SSE2__
        const __m128i tab = _mm_set1_epi16(u'\t');
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
            // movemask gives two bits per 16-bit character: bit / 2 is the character's index in
            // the block, and both of its bits are cleared before the next tab is looked for.
            unsigned bits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, tab)));
            while (bits) {
                const int bit = __builtin_ctz(bits);
                m_tabs.push_back(i + bit / 2);
                bits &= ~(3u << bit);
            }
        }
#endif
        for (; i < n; ++i)
            if (c[i] == u'\t')
                m_tabs.push_back(i);
        m_tabsRead = true;
    }
    // Field n runs from after tab n-1 to tab n (or the ends of the line).
    const auto n = size_t(fieldNumber);
    // Field n needs n - 1 tabs. Example: "a", a tab, then "b" has one tab, at 1; field 2 runs from
    // 2 to the end and gives b, while field 3 needs two tabs and is emptied.
    if (n - 1 > m_tabs.size()) {
        clearText(value);
        return;
    }
    const qsizetype begin = n == 1 ? 0 : m_tabs[n - 2] + 1;
    const qsizetype end = n - 1 < m_tabs.size() ? m_tabs[n - 1] : DataLine.size();
    setText(value, unquote(QStringView(DataLine).sliced(begin, end - begin)));
}

void ImportReader::readField(int start, int length, QString& value)
{
    // A positive length reads that many columns from start; a length of zero or less takes start
    // as a tab field number.
    if (start <= 0) { // not in the file (a negative start is taken as absent too)
        clearText(value);
        return;
    }
    if (length > 0)
        readColumns(start, length, value);
    else
        delimitedField(start, value);
}

void ImportReader::convertDate(QString& text)
{
    // A value that already reads as m/d/yyyy is left alone; otherwise dashes become slashes.
    if (readShortDate(text).isValid())
        return;
    if (text.contains(u'-'))
        text.replace(u'-', u'/');
    // A slash at index 4 marks a year first: the first rotation turns yyyy/mm/dd into mm/ddyyyy/,
    // and the second moves the final slash in front of the year, giving mm/dd/yyyy.
    if (text.indexOf(u'/') == 4) {
        // yyyy/rest -> rest/yyyy, the same length
        std::rotate(text.begin(), text.begin() + 5, text.end()); // rest + "yyyy/"
        std::rotate(text.end() - 5, text.end() - 1, text.end()); // rest + "/yyyy"
    }
}

QString ImportReader::ConvertDateTommddyyyy(const QString& text)
{
    QString result = text;
    convertDate(result);
    return result;
}

bool ImportReader::codeInList(const QString& code, const QString& list) const
{
    if (list.isEmpty())
        return false;
    // Plain ASCII is upper-cased by hand into m_upper, reusing its buffer; any other text goes
    // through toUpper.
    bool ascii = true;
    for (QChar c : code)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        if (!m_upper.isDetached())
            m_upper = QString();
        m_upper.resize(code.size());
        QChar* out = m_upper.data();
        for (qsizetype i = 0; i < code.size(); ++i) {
            const char16_t c = code[i].unicode();
            out[i] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
        }
    } else {
        m_upper = code.toUpper();
    }
    // The upper-cased code is compared with each semicolon-separated entry as that entry stands,
    // so an entry written in lower case does not match; an empty code matches an empty entry, such
    // as the one after a trailing semicolon.
    const QStringView l(list);
    qsizetype from = 0;
    for (;;) {
        qsizetype semi = l.indexOf(u';', from);
        const qsizetype end = semi < 0 ? l.size() : semi;
        if (l.sliced(from, end - from) == QStringView(m_upper))
            return true;
        if (semi < 0)
            return false;
        from = semi + 1;
    }
}

const QString& ImportReader::defaultPurgeDate(const QDate& today)
{
    // Recomputed only when the day or Layout.PurgeDays changes; otherwise the same text serves
    // every line.
    if (m_purgeText.isNull() || m_purgeFor != today || m_purgeDaysFor != Layout.PurgeDays) {
        m_purgeFor = today;
        m_purgeDaysFor = Layout.PurgeDays;
        m_purgeText = dateText(today.addDays(Layout.PurgeDays));
    }
    return m_purgeText;
}

void ImportReader::ExtractData()
{
    TImportApplicantData& a = ApplicantData;
    TImportReqData& r = ReqData;
    const TImportData& l = Layout;

    // Until this reset, the tab positions are those of the previous line.
    m_tabsRead = false;
    // Applicant values are read unless the import is of requisitions only, and requisition values
    // unless it is of applicants only; the applied date is read only when all data is imported.
    const bool applicants = ImportKind != ImportRequisitions;
    const bool requisitions = ImportKind != ImportApplicants;
    const bool allData = ImportKind == ImportAllData;

    // Every value of a line, where the layout puts it: read when the kind of import
    // has it, else emptied.
    const struct
    {
        bool wanted;
        int start;
        int length;
        QString& value;
    } fields[] = {
        {applicants, l.AppIDStart, l.AppIDLength, a.AppID},
        {applicants, l.AppNameStart, l.AppNameLength, a.Name},
        {applicants, l.AppSocStart, l.AppSocLength, a.Soc},
        {applicants, l.AppPhoneStart, l.AppPhoneLength, a.Phone},
        {applicants, l.AppAddress1Start, l.AppAddress1Length, a.Address1},
        {applicants, l.AppAddress2Start, l.AppAddress2Length, a.Address2},
        {applicants, l.AppAddress3Start, l.AppAddress3Length, a.Address3},
        {applicants, l.AppAddress4Start, l.AppAddress4Length, a.Address4},
        {applicants, l.AppCityStart, l.AppCityLength, a.City},
        {applicants, l.AppStateStart, l.AppStateLength, a.State},
        {applicants, l.AppZipStart, l.AppZipLength, a.Zip},
        {applicants, l.AppPurgeDateStart, l.AppPurgeDateLength, a.PurgeDate},
        {applicants, l.AppVetPrefStart, l.AppVetPrefLength, a.VetPref},
        {applicants, l.AppRIFStart, l.AppRIFLength, a.RIF},
        {applicants, l.AppRIFExpireStart, l.AppRIFExpireLength, a.RIFExpire},
        {allData, l.AppDispDateStart, l.AppDispDateLength, a.AppliedDate},
        {requisitions, l.ReqNumberStart, l.ReqNumberLength, r.Number},
        {requisitions, l.ReqContactStart, l.ReqContactLength, r.Contact},
        {requisitions, l.ReqPostingIDStart, l.ReqPostingIDLength, r.PostingID},
        {requisitions, l.ReqPositionTitleStart, l.ReqPositionTitleLength, r.PositionTitle},
        {requisitions, l.ReqFTEStart, l.ReqFTELength, r.FTE},
        {requisitions, l.ReqJobCodeStart, l.ReqJobCodeLength, r.JobCode},
        {requisitions, l.ReqDepartmentStart, l.ReqDepartmentLength, r.Department},
        {requisitions, l.ReqPhoneStart, l.ReqPhoneLength, r.Phone},
        {requisitions, l.ReqEMailStart, l.ReqEMailLength, r.EMail},
        {requisitions, l.ReqMailStart, l.ReqMailLength, r.Mail},
        {requisitions, l.ReqPostedStart, l.ReqPostedLength, r.DatePosted},
    };
    // Unwanted values are emptied, so nothing from an earlier line survives into this one.
    for (const auto& f : fields) {
        if (f.wanted)
            readField(f.start, f.length, f.value);
        else
            clearText(f.value);
    }

    if (allData && !a.AppliedDate.isEmpty())
        convertDate(a.AppliedDate);

    const QDate day = today();
    if (requisitions) {
        if (!r.DatePosted.isEmpty()) {
            convertDate(r.DatePosted);
        } else {
            // An empty posting date becomes today's date, with its text cached for the day.
            if (m_todayText.isNull() || m_todayFor != day) {
                m_todayFor = day;
                m_todayText = dateText(day);
            }
            setText(r.DatePosted, m_todayText);
        }
    }

    if (applicants) {
        // A missing RIF expiry date is stored as the text Nul.
        if (!a.RIFExpire.isEmpty())
            convertDate(a.RIFExpire);
        else
            setText(a.RIFExpire, kNul);

        // A purge date that is not a later day, or not a date at all, gives way to the default.
        bool keep = false;
        if (!a.PurgeDate.isEmpty()) {
            convertDate(a.PurgeDate);
            const QDate purge = readShortDate(a.PurgeDate);
            // The purge date is kept only when it reads as a date after today; a past date, today
            // itself, or unreadable text is replaced by today plus Layout.PurgeDays.
            keep = purge.isValid() && purge > day;
        }
        if (!keep)
            setText(a.PurgeDate, defaultPurgeDate(day));

        setText(a.VetPref, ValidVetCode(a.VetPref) ? kTrue : kFalse);
        // An invalid RIF code also sets the expiry to Nul, whatever the file gave.
        if (ValidRIFCode(a.RIF)) {
            setText(a.RIF, kTrue);
        } else {
            setText(a.RIF, kFalse);
            setText(a.RIFExpire, kNul);
        }
    }
}

// ---------------------------------------------------------------- ImportFile

namespace {

constexpr qsizetype kBlock = qsizetype(1) << 20;

} // namespace

void ImportFile::reportTo(ProgressMeter& meter)
{
    // The meter is captured by reference and must outlive every fill that reports to it; if step
    // returns false, the read is cancelled.
    m_progress = [&meter](qint64 bytesRead, qint64 total) {
        meter.setTotal(total);
        return meter.step(bytesRead);
    };
}

// A negative number of lines to skip counts as none.
ImportFile::ImportFile(const QString& fileName, int linesToSkip)
    : m_name(fileName)
    , m_toSkip(std::max(linesToSkip, 0))
{
}

namespace {

qint64 modifiedNs(const struct stat& st) { return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

} // namespace

bool ImportFile::open()
{
    const QString& name = m_name;
    // Without waiting for a writer: a pipe opened for reading would block here.
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_failure = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st = {};
    // Only a regular file is read, and its size at this moment is the length the reader holds it
    // to.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_failure = QStringLiteral("%1 is not a regular file (a pipe, a device or a directory cannot be imported).")
                        .arg(printableText(name));
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Blocking is restored first; the handle then passes to m_file, which closes it.
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    // The size and modification time at opening are what unchangedAtEnd compares against.
    m_total = st.st_size;
    m_modified = modifiedNs(st);
    m_buf.resize(kBlock);
    return true;
}

bool ImportFile::unchangedAtEnd()
{
    struct stat st = {};
    const bool known = ::fstat(m_file.handle(), &st) == 0;
    QString what;
    // The checks run in order and the first difference is reported: too few bytes read, too many,
    // no second look possible, a different size, a different modification time.
    if (m_read < m_total)
        what = QStringLiteral("only %1 of its %2 bytes could be read").arg(m_read).arg(m_total);
    else if (m_read > m_total)
        what = QStringLiteral("it grew beyond the %1 bytes it held when it was opened").arg(m_total);
    else if (!known)
        what = QStringLiteral("it could not be looked at again: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    else if (st.st_size != m_total)
        what = QStringLiteral("it held %1 bytes when it was opened and %2 at the end").arg(m_total).arg(st.st_size);
    else if (modifiedNs(st) != m_modified)
        what = QStringLiteral("it was written to");
    if (what.isEmpty())
        return true;
    m_changed = true;
    m_failure = QStringLiteral("the import file %1 changed while it was read (%2): it may still be being written.")
                    .arg(printableText(m_name), what);
    return false;
}

bool ImportFile::fill()
{
    if (m_eof || m_cancelled || !m_file.isOpen())
        return false;
    // The unconsumed bytes of a partial line move to the front, so a line always lies in one piece
    // in m_buf; any pointer nextRaw handed out is invalid after this.
    if (m_pos > 0) {
        const qsizetype keep = m_end - m_pos;
        if (keep > 0)
            std::memmove(m_buf.data(), m_buf.constData() + m_pos, size_t(keep));
        m_pos = 0;
        m_end = keep;
    }
    // The buffer doubles only when a partial line fills all of it; the MaxLineBytes checks in
    // nextRaw bound this growth.
    if (m_end == m_buf.size()) // one line fills the buffer: make room
        m_buf.resize(m_buf.size() * 2);
    // No further than one byte past the size the file had when it was opened: a
    // byte there means it grew.
    const qint64 want = std::min<qint64>(m_buf.size() - m_end, m_total - m_read + 1);
    const qint64 n = m_file.read(m_buf.data() + m_end, want);
    if (n < 0) {
        m_failure = QStringLiteral("the import file could not be read: %1").arg(m_file.errorString());
        m_eof = true;
        return false;
    }
    // A read that returns nothing, or goes past the opening size, ends reading; unchangedAtEnd
    // then records any change in m_failure.
    if (n == 0 || m_read + n > m_total) {
        m_eof = true;
        if (n > 0)
            m_read += n;
        unchangedAtEnd();
        return false;
    }
    m_end += qsizetype(n);
    m_read += n;
    if (m_progress && !m_progress(m_read, std::max(m_total, m_read))) {
        m_cancelled = true;
        return false;
    }
    return true;
}

bool ImportFile::nextRaw(const char*& begin, qsizetype& length)
{
    // Example: a first block with CRs and no LF is split on CR; a block with any LF is split on
    // LF, and a CR just before the LF is dropped.
    if (m_lineEnd == 0) {
        // The first block tells the line end: CR alone when it holds CRs and no LF.
        if (m_pos >= m_end)
            fill();
        const char* first = m_buf.constData() + m_pos;
        const auto n = size_t(m_end - m_pos);
        m_lineEnd = n > 0 && !std::memchr(first, '\n', n) && std::memchr(first, '\r', n) ? '\r' : '\n';
    }
    if (m_cancelled)
        return false;
    const char end = m_lineEnd;
    qsizetype scanned = 0; // bytes after m_pos known to hold no line end
    for (;;) {
        const char* base = m_buf.constData() + m_pos;
        // After each fill, only the bytes not yet searched are scanned.
        const void* nl = std::memchr(base + scanned, end, size_t(m_end - m_pos - scanned));
        if (nl) {
            begin = base;
            length = static_cast<const char*>(nl) - base;
            const qsizetype next = length + 1;
            if (end == '\n' && length > 0 && begin[length - 1] == '\r')
                --length;
            if (length > MaxLineBytes)
                break;
            m_pos += next;
            return true;
        }
        scanned = m_end - m_pos;
        // If no line end is found within MaxLineBytes + 1 bytes, the line is too long.
        if (scanned > MaxLineBytes + 1) // the line and a CR before its end
            break;
        // Once fill fails, a failure set by unchangedAtEnd or by a read error means the remaining
        // bytes are not returned as a line.
        if (!fill()) {
            // At the end of the file, checked unchanged: the last line, without a
            // line end (a CR just before the end of the file is one).
            if (m_cancelled || m_failure.size() > 0 || m_pos >= m_end)
                return false;
            // Here m_pos < m_end, so length is at least 1 and begin[length - 1] lies inside the
            // buffer.
            begin = m_buf.constData() + m_pos;
            length = m_end - m_pos;
            if (begin[length - 1] == '\r')
                --length;
            if (length > MaxLineBytes)
                break;
            m_pos = m_end;
            return true;
        }
    }
    m_failure = QStringLiteral("the line is longer than %1 characters: this is not an import file.").arg(MaxLineBytes);
    return false;
}

bool ImportFile::readLine(QString& line)
{
    const char* begin = nullptr;
    qsizetype length = 0;
    // Skipped lines count in m_lineNumber, so it stays the file's own line number.
    while (m_toSkip > 0) {
        if (!nextRaw(begin, length))
            return false;
        --m_toSkip;
        ++m_lineNumber;
    }
    if (!nextRaw(begin, length))
        return false;
    ++m_lineNumber;
    // begin points into m_buf and is valid only until the next read, so the bytes are decoded into
    // line at once.
    decodeWindows1252(begin, length, line);
    return true;
}

} // namespace mw
