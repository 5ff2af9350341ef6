// Files on disk: copying, size, attributes, printing through a command, and viewing
// scanned applications through one private copy at a time.

#include "scriptedtalk.h"
#include "waitfor.h"

#include "datastore/merrowinddata.h"
#include "delivery/applicationviewer.h"
#include "delivery/fileutils.h"
#include "delivery/printfile.h"
#include "shared/platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mw;
using mwtest::ScriptedTalk;

namespace {

// Tests the file helpers used to deliver scanned documents: byte-exact copying, size and attribute
// queries, shell-style splitting and running of a print command, a per-user private temporary
// directory with its cleanup, and the viewer that opens a private copy of an applicant's document.
// Small helpers at the top write and read files and turn a thrown FileError into its message text.
// EnvScope sets an environment variable and restores it when destroyed. TempPathTest and
// ViewerTest point TMPDIR at a directory of their own in their constructors, before SetUp runs, so
// TempPath and CopiesPath land inside it. ViewerTest injects an open callback that records each
// call and returns 42, so a test can tell an open (42) from a refusal (0).
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT inside a void helper returns only from this helper, not from the calling test; gtest
    // still records the failure, so the test is marked failed even though it goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    // Compares the count written against the full size, so a short write fails as surely as a
    // failed open.
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file yields a marker rather than an empty array, so an expected
    // empty result (the size-0 copy) cannot pass merely because the target is missing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Bytes that differ from chunk to chunk, so a repeated or skipped chunk shows.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    // The i / 8192 term shifts each 8192-byte chunk by one, and 251 does not divide 8192, so no
    // chunk repeats another. For example, byte 0 is 0 and byte 8192 is (57344 + 1) % 251 = 117.
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 8192) % 251);
    return bytes;
}

// Returns the FileError's message, or a marker when the action throws nothing, so tests can
// compare exact text. Exceptions of any other type propagate and fail the test.
std::string message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FileError& e) {
        return e.message().toStdString();
    }
    return "<no error>";
}

// Sets an environment variable for as long as it lives.
class EnvScope
{
public:
    // The constructor records whether the variable existed and what it held before overwriting it.
    // qgetenv returns an empty array both for an unset variable and for an empty one, so only
    // m_had lets the destructor tell the two apart.
    EnvScope(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvScope()
    {
        // Puts back the old value, or removes the variable if it was unset before, so later tests
        // see the environment as it was.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // Copying is deleted because two copies would each restore the variable in their destructors,
    // in an order that cannot be relied on.
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    // Only the caller's pointer is stored, so the name must outlive the scope; every caller here
    // passes a string literal.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

// ---- CopyFileTo

TEST(CopyFileTo, CopiesEveryByteAndReplacesALongerTarget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The sizes sit around multiples of 8192, matching the chunk period of pattern: empty, one
    // byte, one below, exactly at, one above, and three chunks plus 5 (24581 bytes). The
    // 40000-byte target is longer than every source, so any untruncated tail would show in the
    // comparison.
    for (int size : {0, 1, 8191, 8192, 8193, 3 * 8192 + 5}) {
        SCOPED_TRACE(size);
        const QString source = dir.filePath(QStringLiteral("source.bin"));
        const QString target = dir.filePath(QStringLiteral("target.bin"));
        writeFile(source, pattern(size));
        writeFile(target, QByteArray(40000, 'x'));
        CopyFileTo(source, target);
        EXPECT_EQ(readFile(target), pattern(size));
        // The source is read back too, proving that the copy only read from it.
        EXPECT_EQ(readFile(source), pattern(size));
    }
}

TEST(CopyFileTo, IntoADirectoryKeepsTheSourceName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString source = dir.filePath(QStringLiteral("000123.pdf"));
    writeFile(source, "scan");
    // The directory is named both with and without a trailing slash. In both cases the copy lands
    // as out/000123.pdf, keeping the source's file name.
    for (const QString& target : {dir.filePath(QStringLiteral("out")), dir.filePath(QStringLiteral("out/"))}) {
        SCOPED_TRACE(target.toStdString());
        // Removes the previous pass's result, so each pass proves that it made its own copy.
        QFile::remove(dir.filePath(QStringLiteral("out/000123.pdf")));
        CopyFileTo(source, target);
        EXPECT_EQ(readFile(dir.filePath(QStringLiteral("out/000123.pdf"))), "scan");
    }
}

TEST(CopyFileTo, OntoItselfKeepsTheContents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("doc.pdf"));
    writeFile(source, "contents");
    ASSERT_TRUE(QFile::link(source, dir.filePath(QStringLiteral("link.pdf"))));
    // These are four spellings of the same file: the path itself, the path through "./", a
    // symbolic link to it, and the directory, which resolves to doc.pdf through the source's name.
    // After each copy the contents must still be intact.
    for (const QString& target :
         {source, dir.filePath(QStringLiteral("./doc.pdf")), dir.filePath(QStringLiteral("link.pdf")), dir.path()}) {
        SCOPED_TRACE(target.toStdString());
        CopyFileTo(source, target);
        EXPECT_EQ(readFile(source), "contents");
    }
}

TEST(CopyFileTo, FailuresNameTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("doc.pdf"));
    writeFile(source, "contents");
    const QString missing = dir.filePath(QStringLiteral("missing.pdf"));
    const QString noDir = dir.filePath(QStringLiteral("nodir/doc.pdf"));

    // A missing source and a directory used as source both report "Cannot open file" with the
    // source path. A target inside a missing directory reports "Cannot create file" with the
    // target path.
    EXPECT_EQ(message([&] { CopyFileTo(missing, dir.filePath(QStringLiteral("t.pdf"))); }),
              "Cannot open file " + missing.toStdString());
    EXPECT_EQ(message([&] { CopyFileTo(dir.path(), dir.filePath(QStringLiteral("t.pdf"))); }),
              "Cannot open file " + dir.path().toStdString());
    EXPECT_EQ(message([&] { CopyFileTo(source, noDir); }), "Cannot create file " + noDir.toStdString());
    // Checks that the two failed opens did not create t.pdf before giving up.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("t.pdf")))) << "nothing is created for a missing source";
}

TEST(CopyFileTo, RelativeTargetIsReportedInFull)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("doc.pdf"));
    writeFile(source, "contents");
    // The process id makes the directory name unique, so it surely does not exist under the
    // current directory. The message is expected to carry the path made absolute against the
    // current directory.
    const QString relative = QStringLiteral("no-such-dir-%1/x.pdf").arg(QCoreApplication::applicationPid());
    EXPECT_EQ(message([&] { CopyFileTo(source, relative); }),
              "Cannot create file " + QDir::current().absoluteFilePath(relative).toStdString());
}

// ---- FileSizeOf and HasAttribute

// A directory holding one entry of every kind.
class EntriesTest : public ::testing::Test
{
protected:
    // Builds one entry of each kind. readonly.pdf keeps only its read bits, link.pdf points at
    // doc.pdf, and dangling.pdf points at gone.pdf, which is never created.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeFile(at("doc.pdf"), pattern(10000));
        writeFile(at(".hidden.pdf"), "h");
        writeFile(at("readonly.pdf"), "r");
        ASSERT_TRUE(QFile::setPermissions(at("readonly.pdf"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".hiddendir")));
        ASSERT_TRUE(QFile::link(at("doc.pdf"), at("link.pdf")));
        ASSERT_TRUE(QFile::link(at("gone.pdf"), at("dangling.pdf")));
    }
    QString at(const char* name) const { return dir.filePath(QLatin1String(name)); }

    QTemporaryDir dir;
};

TEST_F(EntriesTest, FileSizeOfAnyEntry)
{
    EXPECT_EQ(FileSizeOf(at("doc.pdf")), 10000);
    // A link is followed, so its size is doc.pdf's 10000 bytes.
    EXPECT_EQ(FileSizeOf(at("link.pdf")), 10000) << "a link gives the size of its file";
    EXPECT_EQ(FileSizeOf(at(".hidden.pdf")), 1);
    // For a dangling link the size is that of the link itself, which POSIX lstat gives as the
    // length of the target path text.
    EXPECT_EQ(FileSizeOf(at("dangling.pdf")), at("gone.pdf").toUtf8().size()) << "the link itself";
    // A directory's size depends on the file system, so only a non-negative result is required.
    EXPECT_GE(FileSizeOf(at("sub")), 0);
    // Each of a missing file, a missing parent directory and an empty path gives -1.
    EXPECT_EQ(FileSizeOf(at("missing.pdf")), -1);
    EXPECT_EQ(FileSizeOf(at("sub/missing.pdf")), -1);
    EXPECT_EQ(FileSizeOf(QString()), -1);
}

TEST_F(EntriesTest, HasAttributeNeedsEveryBitOfTheMask)
{
    // The superuser may write anything, so nothing is read-only for it.
    const bool readOnlyShows = ::geteuid() != 0;
    // The attribute test needs every bit of the mask. For example, doc.pdf with faArchive |
    // faHidden is false because it lacks faHidden. A mask of 0 is true for an existing entry and
    // false for a missing one. A directory is never faArchive, and a trailing slash or "sub/.."
    // changes nothing.
    const struct
    {
        const char* name;
        unsigned mask;
        bool expected;
    } cases[] = {
        {"doc.pdf", faArchive, true},
        {"doc.pdf", faDirectory, false},
        {"doc.pdf", faHidden, false},
        {"doc.pdf", faReadOnly, false},
        {"doc.pdf", faSymLink, false},
        {"doc.pdf", faArchive | faHidden, false},
        {"doc.pdf", 0, true},
        {".hidden.pdf", faHidden | faArchive, true},
        {"readonly.pdf", faReadOnly | faArchive, readOnlyShows},
        {"sub", faDirectory, true},
        {"sub", faArchive, false},
        {"sub", faHidden, false},
        {"sub/", faDirectory, true},
        {".hiddendir/", faDirectory | faHidden, true},
        {"sub/..", faHidden, false},
        {"link.pdf", faSymLink | faArchive, true},
        {"dangling.pdf", faSymLink, true},
        {"dangling.pdf", faArchive, false},
        {"dangling.pdf", faReadOnly, false},
        {"missing.pdf", 0, false},
        {"missing.pdf", faReadOnly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mask " + std::to_string(c.mask));
        // The SCOPED_TRACE above names the entry and the numeric mask, so a failing row can be
        // found in the table.
        EXPECT_EQ(HasAttribute(at(c.name), c.mask), c.expected);
    }
}

// ---- PrintFile

// A print command that records the arguments it was given.
class PrintFileTest : public ::testing::Test
{
protected:
    // The script writes each argument followed by a NUL byte into a ".part" file, then renames it
    // into place. args.out therefore only ever appears complete, and recorded() never reads a
    // half-written record.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        script = dir.filePath(QStringLiteral("recordargs.sh"));
        output = dir.filePath(QStringLiteral("args.out"));
        // QString::arg replaces only %1 with the record's path; the printf format's %s stays as
        // written for the shell.
        writeFile(script, QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"%1.part\" && mv \"%1.part\" \"%1\"\n")
                              .arg(output)
                              .toUtf8());
        // The owner's execute bit lets the command run the script directly through its "#!/bin/sh"
        // line.
        ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QString command(const QString& arguments) const
    {
        // Double quotes keep the script path one word when the command is split, even if the
        // temporary path contains spaces.
        return QLatin1Char('"') + script + QStringLiteral("\" ") + arguments;
    }

    // The arguments the command was run with, once it has run.
    QStringList recorded()
    {
        // Polls until the record exists, then removes it, so the next case in a loop starts with
        // no record.
        EXPECT_TRUE(mwtest::waitFor([&] { return QFileInfo::exists(output); }, "the print command's record"));
        const QByteArray bytes = readFile(output);
        QFile::remove(output);
        // A run always ends its record with a NUL, even with no arguments, because printf repeats
        // the format at least once. An empty or unterminated record therefore means the script did
        // not finish writing.
        if (bytes.isEmpty() || !bytes.endsWith('\0'))
            return {QStringLiteral("<did not run>")};
        QStringList args = QString::fromUtf8(bytes).split(QChar(0));
        // Splitting on NUL leaves an empty last element after the final terminator: "a\0b\0" gives
        // "a", "b" and "", and the empty element is dropped.
        args.removeLast();
        return args;
    }

    QTemporaryDir dir;
    QString script;
    QString output;
};

TEST_F(PrintFileTest, ThePathTakesThePlaceOfTheFirstMarkerOrComesLast)
{
    const QString plain = dir.filePath(QStringLiteral("doc.pdf"));
    const QString awkward = dir.filePath(QStringLiteral("my \"scan\"; rm -rf 'x' $HOME.pdf"));
    const struct
    {
        QString document;
        QString arguments;
        QStringList expected;
    } cases[] = {
        {plain, QStringLiteral("-d office %1"), {QStringLiteral("-d"), QStringLiteral("office"), plain}},
        {plain, QStringLiteral("%1 -n 2"), {plain, QStringLiteral("-n"), QStringLiteral("2")}},
        {plain, QStringLiteral("-n 2"), {QStringLiteral("-n"), QStringLiteral("2"), plain}},
        {plain, QString(), {plain}},
        {plain,
         QStringLiteral("--file=%1 --title=%1"),
         {QStringLiteral("--file=") + plain, QStringLiteral("--title=%1")}},
        {plain, QStringLiteral("\"-o media=A4 fit\" %1"), {QStringLiteral("-o media=A4 fit"), plain}},
        {awkward, QStringLiteral("%1"), {awkward}},
        {awkward, QStringLiteral("-n 1"), {QStringLiteral("-n"), QStringLiteral("1"), awkward}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.toStdString() + " with " + c.document.toStdString());
        // Every case writes its document first, since the command is given a real file; the plain
        // path is simply rewritten.
        writeFile(c.document, "%PDF");
        PrintFile(c.document, command(c.arguments));
        EXPECT_EQ(recorded(), c.expected);
    }
}

TEST_F(PrintFileTest, ARelativeNameArrivesAsAFullPath)
{
    // A name starting with "-" must not reach the command as an option.
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    writeFile(QStringLiteral("-d.pdf"), "%PDF");
    // The relative name "-d.pdf" resolves against the working directory just set; the record
    // expects the absolute path.
    PrintFile(QStringLiteral("-d.pdf"), command(QStringLiteral("%1")));
    // Restored right after the call, because the working directory is shared with every later test
    // in the process.
    QDir::setCurrent(old);
    EXPECT_EQ(recorded(), QStringList{dir.filePath(QStringLiteral("-d.pdf"))});
}

TEST_F(PrintFileTest, TheEnvironmentChoosesTheCommand)
{
    const QString doc = dir.filePath(QStringLiteral("doc.pdf"));
    writeFile(doc, "%PDF");
    {
        // With no command passed, PrintFile takes its command, marker included, from this
        // variable.
        EnvScope env("MERROWIND_PRINT_COMMAND", command(QStringLiteral("-q %1")).toUtf8());
        PrintFile(doc);
        EXPECT_EQ(recorded(), (QStringList{QStringLiteral("-q"), doc}));
    }
    {
        // Set but empty: printing is off even where lp exists; nothing runs.
        EnvScope env("MERROWIND_PRINT_COMMAND", QByteArray());
        // No recorded() call follows these calls, so they check only that an empty or blank
        // command returns without throwing.
        EXPECT_EQ(DefaultPrintCommand(), QString());
        PrintFile(doc);
        PrintFile(doc, QStringLiteral("   "));
        PrintFile(doc, QString());
    }
}

TEST_F(PrintFileTest, ACommandWrittenWithSingleQuotesKeepsItsWords)
{
    // The way a shell user writes the command in the environment.
    const QString doc = dir.filePath(QStringLiteral("doc.pdf"));
    writeFile(doc, "%PDF");
    // Inside single quotes, the sequence '\'' closes the quote, adds an escaped quote and reopens,
    // giving one argument Jo's "scan" with the double quotes kept literally.
    EnvScope env(
        "MERROWIND_PRINT_COMMAND",
        (QLatin1Char('\'') + script + QStringLiteral("' -o 'media=A4 fit' -t 'Jo'\\''s \"scan\"' %1")).toUtf8());
    PrintFile(doc);
    EXPECT_EQ(recorded(), (QStringList{QStringLiteral("-o"), QStringLiteral("media=A4 fit"), QStringLiteral("-t"),
                                       QStringLiteral("Jo's \"scan\""), doc}));
}

// The words of a print command, as /bin/sh would give them to the program.
TEST(SplitPrintCommand, SplitsAsAShellWould)
{
    // In these C++ literals "\\" is a single backslash in the command and "\n" a real line break.
    // An unterminated quote yields an empty list, so there is no program to run at all.
    const struct
    {
        const char* command;
        QStringList words;
    } cases[] = {
        {"lp -d office %1", {"lp", "-d", "office", "%1"}},
        {"  lp\t-n\t2  ", {"lp", "-n", "2"}},
        {"lp -o 'media=A4 fit' %1", {"lp", "-o", "media=A4 fit", "%1"}},
        {"lp -o \"media=A4 fit\" %1", {"lp", "-o", "media=A4 fit", "%1"}},
        {"'/opt/my printer/print' %1", {"/opt/my printer/print", "%1"}},
        {"lp -t \"Jo's scan\"", {"lp", "-t", "Jo's scan"}},
        {"lp -t 'say \"hi\"'", {"lp", "-t", "say \"hi\""}},
        {"lp -t 'it'\\''s'", {"lp", "-t", "it's"}},
        {"lp -t a\\ b", {"lp", "-t", "a b"}},
        {"lp --title=\"a b\"c'd e'", {"lp", "--title=a bcd e"}},
        // In single quotes a backslash is itself; in double quotes it escapes only $ ` " and itself.
        {"lp 'x\\y' \"a\\\"b\" \"c\\\\d\" \"e\\f\" \"\\$HOME\"", {"lp", "x\\y", "a\"b", "c\\d", "e\\f", "$HOME"}},
        {"lp '' \"\" x''", {"lp", "", "", "x"}},
        // Nothing is expanded and no operator is acted on.
        {"lp *.pdf ~ $HOME `id`; rm x | y &", {"lp", "*.pdf", "~", "$HOME", "`id`;", "rm", "x", "|", "y", "&"}},
        // Continued lines; a backslash at the very end stays.
        {"lp -n \\\n2 a\\\nb \"c\\\nd\"", {"lp", "-n", "2", "ab", "cd"}},
        {"lp a\\", {"lp", "a\\"}},
        // A line break parts words (no shell runs, so there is no second command).
        {"lp\n-q", {"lp", "-q"}},
        // A quote left open: a shell refuses the line, so nothing runs.
        {"lp 'open %1", {}},
        {"lp \"open %1", {}},
        {"", {}},
        {" \t ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(SplitPrintCommand(QString::fromUtf8(c.command)), c.words);
    }
}

// ---- AcrobatVersion

TEST(AcrobatVersion, IsTheQtVersionOfTheBuiltInViewer)
{
    // The program is always built with Qt PDF, so the viewer is there ("0" would mean none).
    EXPECT_EQ(AcrobatVersion(), QStringLiteral(QT_VERSION_STR));
}

// ---- TempPath

// TMPDIR names a fresh directory of the test's own while the test runs.
class TempPathTest : public ::testing::Test
{
protected:
    // m_base is declared before m_tmpdir, so the directory exists when its path goes into TMPDIR.
    // Members are destroyed in reverse order, so TMPDIR is restored before the directory is
    // deleted.
    TempPathTest()
        : m_tmpdir("TMPDIR", m_base.path().toUtf8())
    {
    }
    void SetUp() override { ASSERT_TRUE(m_base.isValid()); }

    // Where TempPath belongs: named after the real user's account.
    QString expected() const
    {
        // The account name comes from the real user id's password entry, or the numeric id when
        // there is none. canonicalPath resolves any links in the base, and the expected TempPath
        // is in that resolved form.
        const passwd* pw = ::getpwuid(::getuid());
        const QString account = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::getuid());
        return QDir(m_base.path()).canonicalPath() + QStringLiteral("/merrowind-") + account;
    }
    // Uses lstat, so a symbolic link reports itself and not its target. The zeroed struct is what
    // comes back when lstat fails, alongside the failed expectation.
    static struct stat entry(const QString& path)
    {
        struct stat st
        {
        };
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st;
    }
    static QString refusal()
    {
        // Catching through std::exception shows that TempDirError carries its full message in
        // what().
        try {
            TempPath();
        } catch (const std::exception& e) { // what an operation runner catches
            return QString::fromStdString(e.what());
        }
        return QStringLiteral("<no error>");
    }

    QTemporaryDir m_base;
    EnvScope m_tmpdir;
};

TEST_F(TempPathTest, IsAPrivateDirectoryOfTheRealUser)
{
    // The environment does not choose the name.
    const EnvScope nw("NWUSERNAME", "intruder");
    const EnvScope user("USER", "intruder");
    // Although NWUSERNAME and USER both say "intruder", the expected name still comes from
    // getpwuid.
    const QString dir = expected();
    EXPECT_EQ(TempPath(), dir + QLatin1Char('/'));
    const struct stat st = entry(dir);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    // Masking with 07777 covers the setuid, setgid and sticky bits too, so exactly 0700 means the
    // owner alone has access and no special bit is set.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // Found as it is the next time.
    writeFile(dir + QStringLiteral("/kept.pdf"), "kept");
    // The second call reuses the existing directory and leaves the file inside it in place.
    EXPECT_EQ(TempPath(), dir + QLatin1Char('/'));
    EXPECT_EQ(readFile(dir + QStringLiteral("/kept.pdf")), "kept");
}

TEST_F(TempPathTest, LooserPermissionsOfOurOwnDirectoryAreTightened)
{
    const QString dir = expected();
    ASSERT_TRUE(QDir().mkdir(dir));
    // Each mode, looser or tighter, ends as exactly 0700. 0755 loses group and other bits, 0500
    // regains owner write, and 01777 also loses its sticky bit.
    for (mode_t mode : {0777, 0755, 0711, 0500, 01777}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), mode), 0);
        EXPECT_EQ(TempPath(), dir + QLatin1Char('/'));
        EXPECT_EQ(entry(dir).st_mode & 07777, 0700u);
    }
}

TEST_F(TempPathTest, WhatSomebodyElsePlantedThereIsRefusedAndLeftAlone)
{
    const QString dir = expected();
    // A directory elsewhere, open to all, with a document copy in it.
    const QString elsewhere = m_base.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0777), 0);
    writeFile(elsewhere + QStringLiteral("/planted.pdf"), "planted");

    const struct
    {
        const char* what;
        std::function<void()> plant;
        const char* why;
    } cases[] = {
        {"link to a directory", [&] { ASSERT_TRUE(QFile::link(elsewhere, dir)); }, "it is a symbolic link"},
        {"dangling link", [&] { ASSERT_TRUE(QFile::link(m_base.filePath(QStringLiteral("nothing")), dir)); },
         "it is a symbolic link"},
        {"plain file", [&] { writeFile(dir, "file"); }, "it is not a directory"},
    };
    // Each case puts something at the expected path. Both refusal() and EXPECT_THROW confirm the
    // refusal and its type. deleteTemporaryCopies must delete nothing through it. Removing the
    // planted entry lets the next case start clean.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        EXPECT_EQ(refusal(),
                  QStringLiteral("Cannot use the temporary directory %1: %2.").arg(dir, QLatin1String(c.why)));
        EXPECT_THROW(TempPath(), TempDirError);
        EXPECT_EQ(deleteTemporaryCopies(QStringLiteral("pdf")), 0);
        EXPECT_TRUE(QFile::remove(dir)) << "removes the link itself";
    }
    // Confirms that no directory was created at the dangling link's target.
    EXPECT_FALSE(QFileInfo::exists(m_base.filePath(QStringLiteral("nothing")))) << "made through a link";
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("planted.pdf")});
    EXPECT_EQ(readFile(elsewhere + QStringLiteral("/planted.pdf")), "planted");
    // elsewhere keeps its one file and its 0777 mode, so nothing was deleted or chmod-ed through
    // the links.
    EXPECT_EQ(entry(elsewhere).st_mode & 07777, 0777u) << "permissions changed through a link";
}

// A killed run's work folders go once they are old; a running copy's fresh ones,
// other folders and what links point at stay.
TEST_F(TempPathTest, LeftoverWorkFoldersAreDeletedOnceTheyAreOld)
{
    // TempPath ends with "/", so folder names are appended directly.
    const QString dir = TempPath();
    const QString elsewhere = m_base.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    writeFile(elsewhere + QStringLiteral("/kept.pdf"), "kept");
    // Aged folders are set two days back, and the cutoff passed below is one day back. Aged
    // folders therefore fall before it, and send-fresh1, with its current time, falls after it.
    const time_t old = QDateTime::currentDateTime().addDays(-2).toSecsSinceEpoch();
    // Each folder holds a copy and a link to elsewhere. The age is set last because adding entries
    // to a directory resets its modification time. utimensat with flags 0 follows links, but the
    // path named is the folder itself.
    const auto folder = [&](const QString& name, bool aged) {
        ASSERT_TRUE(QDir().mkdir(dir + name));
        writeFile(dir + name + QStringLiteral("/00000001.pdf"), "copy");
        ASSERT_TRUE(QFile::link(elsewhere, dir + name + QStringLiteral("/link")));
        if (aged) {
            const timespec times[2] = {{old, 0}, {old, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dir + name).constData(), times, 0), 0);
        }
    };
    folder(QStringLiteral("dept-aaaaaa"), true);
    folder(QStringLiteral("send-bbbbbb"), true);
    folder(QStringLiteral("export-cccccc"), true);
    folder(QStringLiteral("copies-eeeeee"), true);
    folder(QStringLiteral("send-fresh1"), false);
    folder(QStringLiteral("other-dddddd"), true);
    ASSERT_TRUE(QFile::link(elsewhere, dir + QStringLiteral("dept-link")));

    // The four aged folders whose prefixes appear here as dept-, send-, export- and copies- are
    // counted and deleted. other-dddddd stays despite its age, send-fresh1 stays as too new, and
    // dept-link stays as a link. QDir::System also lists links in the listing.
    EXPECT_EQ(deleteLeftoverWorkFolders(QDateTime::currentDateTime().addDays(-1)), 4);
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name).join(u' '),
              QStringLiteral("dept-link other-dddddd send-fresh1"));
    // elsewhere still holds kept.pdf, so the links inside the deleted folders were removed without
    // being followed.
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files), QStringList{QStringLiteral("kept.pdf")});
}

TEST_F(TempPathTest, ADirectoryOfAnotherAccountIsRefused)
{
    // Giving a directory to another account takes the superuser, so other users skip the test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a directory to another account";
    const QString dir = expected();
    ASSERT_TRUE(QDir().mkdir(dir));
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
    EXPECT_EQ(refusal(), QStringLiteral("Cannot use the temporary directory %1: it is not owned by you.").arg(dir));
    // The refused directory keeps the other account as owner.
    EXPECT_EQ(entry(dir).st_uid, 65534u);
}

TEST_F(TempPathTest, AMissingSystemTemporaryDirectoryIsReportedNotReplaced)
{
    const QString missing = m_base.filePath(QStringLiteral("gone"));
    // TMPDIR names a path that does not exist, inside the fixture's own directory.
    const EnvScope tmpdir("TMPDIR", missing.toUtf8());
    const QString before = QDir::currentPath();
    const QStringList entries = QDir(before).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_EQ(refusal(), QStringLiteral("Cannot use the temporary directory: the system temporary directory \"%1\" "
                                        "does not exist.")
                             .arg(missing));
    EXPECT_FALSE(QFileInfo::exists(missing));
    // The working directory's entries are compared before and after, showing that no substitute
    // directory was made there.
    EXPECT_EQ(QDir(before).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries)
        << "made beside the working directory";
}

// ---- TApplicationViewer

// Scanned documents in a directory of their own, a TempPath inside a temporary
// directory of the test's own, and a viewer
// that records what it is asked to open.
class ViewerTest : public ::testing::Test
{
protected:
    // contents is read inside the callback, because the copy may be replaced or removed later in
    // the same test.
    struct Opened
    {
        QString path, params, dir;
        int showMode;
        QByteArray contents; // of the file when it was opened
    };

    // As in TempPathTest, m_tmp is declared before m_tmpdir, so the directory exists before TMPDIR
    // names it.
    ViewerTest()
        : m_tmpdir("TMPDIR", m_tmp.path().toUtf8())
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("docs")));
        docs = scratch.filePath(QStringLiteral("docs/"));
        // FileLocation ends with "/", and the documents sought carry the extension "pdf".
        data.SystemInfo.FileLocation = docs;
        data.SystemInfo.FileExt = QStringLiteral("pdf");
        QDir(TempPath()).removeRecursively();
    }
    void TearDown() override { QDir(TempPath()).removeRecursively(); }

    // Each document's contents name its file, so an open can be traced to the document that was
    // copied.
    void document(const QString& fileName) { writeFile(docs + fileName, "scan of " + fileName.toUtf8()); }

    TApplicationViewer viewer()
    {
        // Each call builds a fresh viewer around the fixture's data and talk. Its open callback
        // records the call, including the file's bytes at that moment, and returns 42.
        return TApplicationViewer(data, talk,
                                  [this](const QString& path, const QString& params, const QString& d, int showMode) {
                                      opened.append({path, params, d, showMode, readFile(path)});
                                      return 42;
                                  });
    }
    QStringList tempFiles() const
    {
        // Hidden and System are included so that leftovers such as dot files or broken links still
        // show.
        return QDir(CopiesPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    }

    QTemporaryDir m_tmp; // the system temporary directory while the test runs
    EnvScope m_tmpdir;
    QTemporaryDir scratch;
    QString docs;
    TMerrowindData data;
    ScriptedTalk talk;
    QList<Opened> opened;
};

TEST_F(ViewerTest, OpensACopyOfTheDocumentInsideAPleaseWait)
{
    document(QStringLiteral("123.pdf"));
    TApplicationViewer v = viewer();
    // No "000123.pdf" exists, so the identifier resolves to 123.pdf. The params, directory and
    // show mode reach the callback unchanged, and the callback's 42 is returned.
    EXPECT_EQ(v.ViewApplication(QStringLiteral("000123"), QStringLiteral("/A page=1"), QStringLiteral("/tmp"), 3), 42);

    const QString copy = CopiesPath() + QStringLiteral("123.pdf");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path, copy);
    EXPECT_EQ(opened[0].params, QStringLiteral("/A page=1"));
    EXPECT_EQ(opened[0].dir, QStringLiteral("/tmp"));
    EXPECT_EQ(opened[0].showMode, 3);
    EXPECT_EQ(opened[0].contents, "scan of 123.pdf");
    EXPECT_EQ(v.LastViewedFile, copy);
    // One wait message was shown, and no wait is still open once the call returns.
    EXPECT_EQ(talk.texts(ScriptedTalk::Said::Wait), QStringList{QStringLiteral("Please Wait Loading Application")});
    EXPECT_EQ(talk.openWaits(), 0);
    EXPECT_TRUE(talk.errors().isEmpty());
    // The original in the documents' directory is untouched; only the copy was opened.
    EXPECT_EQ(readFile(docs + QStringLiteral("123.pdf")), "scan of 123.pdf");
}

TEST_F(ViewerTest, WhichDocumentAnIdentifierFinds)
{
    // The documents include one with a capitalised extension and one in a subdirectory.
    for (const char* name : {"0.pdf", "123.pdf", "000456.pdf", "0789.pdf", "555.PDF"})
        document(QLatin1String(name));
    ASSERT_TRUE(QDir(docs).mkdir(QStringLiteral("sub")));
    document(QStringLiteral("sub/321.pdf"));
    // A document beside the documents' directory, reachable only by climbing out of it.
    const QString outside = QStringLiteral("mw-escape-%1").arg(QCoreApplication::applicationPid());
    writeFile(scratch.filePath(outside + QStringLiteral(".pdf")), "outside");

    const struct
    {
        QString id;
        const char* document; // the file opened (as copy CopiesPath()/document), nullptr: not found
    } cases[] = {
        {QStringLiteral("123"), "123.pdf"},       {QStringLiteral("0123"), "123.pdf"},
        {QStringLiteral("0"), "0.pdf"},           {QStringLiteral("0000"), "0.pdf"},
        {QStringLiteral("000456"), "000456.pdf"},                                     // found as it is: not shortened
        {QStringLiteral("0789"), "0789.pdf"},     {QStringLiteral("555"), "555.PDF"}, // extension in capitals on disk
        {QStringLiteral("00789"), nullptr}, // shortened all the way to "789", not to "0789"
        {QStringLiteral("456"), nullptr},   // zeros are only ever taken away
        {QStringLiteral("999"), nullptr},         {QString(), nullptr},
        {QStringLiteral("sub/321"), nullptr},     {QStringLiteral("../") + outside, nullptr},
        {QStringLiteral("../docs/123"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("identifier \"" + c.id.toStdString() + "\"");
        talk.clear();
        opened.clear();
        TApplicationViewer v = viewer();
        const int result = v.ViewApplication(c.id);
        if (c.document) {
            const QString name = QString::fromLatin1(c.document);
            // The copy is named after the document's stem with a lower-case ".pdf", so 555.PDF is
            // opened as 555.pdf.
            const QString copy = CopiesPath() + name.left(name.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".pdf");
            EXPECT_EQ(result, 42);
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened[0].path, copy);
            EXPECT_EQ(opened[0].contents, "scan of " + name.toUtf8());
            EXPECT_TRUE(talk.errors().isEmpty());
            // Removes this case's copy, so the empty-directory check below holds for found
            // documents too.
            QFile::remove(copy);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Application Form for Applicant Not Found")});
            EXPECT_TRUE(talk.texts(ScriptedTalk::Said::Wait).isEmpty());
            EXPECT_TRUE(v.LastViewedFile.isEmpty());
        }
        // No case, found or not, leaves anything in CopiesPath.
        EXPECT_EQ(tempFiles(), QStringList());
    }
    // Nothing was created outside CopiesPath through "../" or in a subdirectory of it.
    EXPECT_FALSE(QFileInfo::exists(CopiesPath() + QStringLiteral("../") + outside + QStringLiteral(".pdf")));
    EXPECT_FALSE(QFileInfo::exists(CopiesPath() + QStringLiteral("sub")));
}

// The identifier in any letter case, as the scan marks it; a link counts only
// while it stays inside the documents' directory.
TEST_F(ViewerTest, ShowsADocumentNamedInAnyLetterCaseButNothingBehindALinkOut)
{
    document(QStringLiteral("ab12.PDF"));
    document(QStringLiteral("target.dat"));
    writeFile(scratch.filePath(QStringLiteral("secret.pdf")), "outside");
    // IN1.pdf is a relative link to a file inside docs, while OUT1.pdf points at a file outside
    // it.
    ASSERT_TRUE(QFile::link(QStringLiteral("target.dat"), docs + QStringLiteral("IN1.pdf")));
    ASSERT_TRUE(QFile::link(scratch.filePath(QStringLiteral("secret.pdf")), docs + QStringLiteral("OUT1.pdf")));
    const struct
    {
        const char* id;
        const char* shown; // the contents opened; nullptr: not found
    } cases[] = {{"AB12", "scan of ab12.PDF"}, {"in1", "scan of target.dat"}, {"OUT1", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        talk.clear();
        opened.clear();
        TApplicationViewer v = viewer();
        const int result = v.ViewApplication(QLatin1String(c.id));
        if (c.shown) {
            EXPECT_EQ(result, 42);
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened[0].contents, QByteArray(c.shown));
            // Removes the opened copy before the next case.
            QFile::remove(opened[0].path);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Application Form for Applicant Not Found")});
        }
    }
}

TEST_F(ViewerTest, OnlyTheLastViewedCopyIsKept)
{
    document(QStringLiteral("123.pdf"));
    document(QStringLiteral("456.pdf"));
    TApplicationViewer v = viewer();

    v.ViewApplication(QStringLiteral("123"));
    v.ViewApplication(QStringLiteral("456"));
    // Viewing 456 removed the copy of 123, leaving a single copy.
    EXPECT_EQ(tempFiles(), QStringList{QStringLiteral("456.pdf")});
    EXPECT_EQ(v.LastViewedFile, CopiesPath() + QStringLiteral("456.pdf"));

    // Viewed again after a new scan: the old copy went, so the new scan shows.
    writeFile(docs + QStringLiteral("456.pdf"), "rescanned");
    // The copy is made again from the new scan rather than reused, so the rescanned contents are
    // what open.
    v.ViewApplication(QStringLiteral("456"));
    EXPECT_EQ(opened.last().contents, "rescanned");

    // A missing document leaves the last copy alone.
    v.ViewApplication(QStringLiteral("999"));
    EXPECT_EQ(tempFiles(), QStringList{QStringLiteral("456.pdf")});
    // The failed lookup neither opened anything nor touched 456.pdf, so the count stays at three.
    EXPECT_EQ(opened.size(), 3);
}

TEST_F(ViewerTest, ACopyThatCannotBeMadeIsReportedAndNotOpened)
{
    document(QStringLiteral("123.pdf"));
    // The copy's name leads nowhere: a link into a directory that does not exist.
    const QString copy = CopiesPath() + QStringLiteral("123.pdf");
    // A dangling link at the copy's name, pointing into a directory that does not exist, makes
    // writing the copy fail.
    ASSERT_TRUE(QFile::link(scratch.filePath(QStringLiteral("nodir/x.pdf")), copy));

    TApplicationViewer v = viewer();
    EXPECT_EQ(v.ViewApplication(QStringLiteral("123")), 0);
    EXPECT_TRUE(opened.isEmpty());
    // The error names the copy's path. The wait is closed, and LastViewedFile stays empty.
    EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Cannot create file ") + copy});
    EXPECT_EQ(talk.openWaits(), 0);
    EXPECT_TRUE(v.LastViewedFile.isEmpty());

    // The way is clear again for the next try.
    EXPECT_EQ(v.ViewApplication(QStringLiteral("123")), 42);
    EXPECT_EQ(opened.last().contents, "scan of 123.pdf");
}

// A copy of the same name that this viewer did not just make (another running copy's,
// of another database, or of the document before it was scanned again) is never
// what is shown.
TEST_F(ViewerTest, AStaleCopyOfTheSameNameIsNeverShown)
{
    document(QStringLiteral("123.pdf"));
    // Stale files are planted under both TempPath and CopiesPath with the same name as the copy to
    // be made.
    writeFile(TempPath() + QStringLiteral("123.pdf"), "another database's applicant 123");
    writeFile(CopiesPath() + QStringLiteral("123.pdf"), "the document before its new scan");
    TApplicationViewer v = viewer();
    EXPECT_EQ(v.ViewApplication(QStringLiteral("123")), 42);
    ASSERT_EQ(opened.size(), 1);
    // The callback sees the fresh scan, so the copy was written anew rather than taken from either
    // planted file.
    EXPECT_EQ(opened[0].contents, "scan of 123.pdf");
}
