#pragma once
// Where the help file "Merrowind.hlp" is looked for: a list of places (beside the
// database, the working directory, the installed data folder), each named for
// the user. The first place
// holding a regular file of that name wins; when none does, the text says where it
// was looked for, for the Help menu.

#include <QList>
#include <QString>

namespace mw {

struct HelpPlace
{
    QString name;      // "beside the database"
    QString directory; // empty: the place does not apply (a database on a server)
};

inline QString helpFileName() { return QStringLiteral("Merrowind.hlp"); }

// The data folder of the installation the running program belongs to (its help
// file, its templates): found from the program's own directory, so that an
// installation may be moved. Empty before the application object exists.
QString installedDataDirectory();

// The help file's absolute path in the first place holding it, or empty.
QString locateHelpFile(const QList<HelpPlace>& places);
// Why there is no help: "No help: Merrowind.hlp is not beside the database
// (/srv/hr) nor in the working directory (/home/ann)."
QString helpMissingText(const QList<HelpPlace>& places);

} // namespace mw
