#pragma once
// One listing of the scanned documents' directory, for every part that reads it:
// the files named "<applicant id>.<extension>", the extension in any letter case
// (the extension is taken as given: callers trim it when they trim it). A directory
// that cannot be listed, or read to its end, gives its error and no documents: a
// partial listing tells nothing.
//
// What counts as a document depends on the options:
//   - names only: the directory's entries alone, no file looked at: every entry
//     but a directory (by its entry type) is a document; with links not followed a
//     link is not one either. Nothing but the names is known.
//   - sizes and dates: each file is looked at; only regular files are documents,
//     with their size and the time they were last changed. A link counts as what
//     it names when links are followed, and never when they are not.
//
// DocumentDirectory keeps the directory open after listing it, so that files can be
// looked at and removed through the descriptor that listed them (fstatat and
// unlinkat): a directory renamed or swapped for a link meanwhile is not followed
// somewhere else.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <dirent.h>

namespace mw {

struct DocumentEntry
{
    QByteArray name;    // the name's bytes as listed, for calls relative to the directory
    QString fileName;   // as on disk: "000123.PDF"
    QString id;         // "000123"
    qint64 size = 0;    // sizes and dates only
    QDateTime modified; // local time; sizes and dates only
};

struct ListingOptions
{
    enum class Detail
    {
        Names,         // no file looked at
        SizesAndDates, // every file looked at (one stat each)
    };
    enum class Links
    {
        Follow,
        DoNotFollow
    };

    Detail detail = Detail::SizesAndDates;
    Links links = Links::Follow;
    bool inNameOrder = true; // sorted by file name; else in the directory's order
};

struct DocumentListing
{
    QList<DocumentEntry> documents;
    QString error;       // empty when the whole directory was read
    int errorNumber = 0; // the system's error number behind error

    // Opens the directory (empty: the working directory), lists it and closes it.
    static DocumentListing list(const QString& directory, const QString& extension, const ListingOptions& options = {});
};

// A documents' directory held open.
class DocumentDirectory
{
public:
    explicit DocumentDirectory(const QString& directory); // empty: the working directory
    ~DocumentDirectory();
    DocumentDirectory(const DocumentDirectory&) = delete;
    DocumentDirectory& operator=(const DocumentDirectory&) = delete;

    bool isOpen() const { return m_dir != nullptr; }
    // Why it could not be opened: the error text and the system's error number.
    const QString& openError() const { return m_openError; }
    int openErrorNumber() const { return m_openErrno; }
    // The descriptor the directory was listed through; -1 when it is not open.
    int fd() const;
    // Lists the directory from its start (an error when it is not open).
    DocumentListing list(const QString& extension, const ListingOptions& options = {});

private:
    QString m_path;
    DIR* m_dir = nullptr;
    QString m_openError;
    int m_openErrno = 0;
};

} // namespace mw
