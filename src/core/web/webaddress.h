#pragma once
// Requisitions' addresses on the web server. A web requisition's documents lie in
// a directory of its own, FTPUploadDir + eight letters, reached at HTTPWebAddress
// + the same letters + "/" + HTTPIndexName. The letters are all that keeps the
// documents from strangers: they come from the system's cryptographic source, and
// a directory is used by one requisition only, however its address is written.
// The rules on an address's path and directory (WebDirName, webAddressPathFault,
// webDirectoryKey, webDirectoryUser) are the table rules' (datastore/tablerules.h).

#include "datastore/tablerules.h"

#include <QString>

namespace mw {

class TMerrowindData;

// Why the web address's directory may not be written to: its path may have no
// empty, "." or ".." directory (webAddressPathFault), and its last directory
// (WebDirName) must be one plain directory name (letters, digits, "-", "_" and "."
// but not first). Empty when it may.
QString webDirProblem(const QString& webAddress);

// A candidate address: HTTPWebAddress + eight random letters + "/" + HTTPIndexName,
// in lower case.
QString RandomWebAddress(const TMerrowindData& data);
// Whether a requisition has an address naming the same directory (webDirectoryKey).
bool WebAddressInUse(TMerrowindData& data, const QString& webAddress);
// An address no requisition uses.
QString NewWebAddress(TMerrowindData& data);

} // namespace mw
