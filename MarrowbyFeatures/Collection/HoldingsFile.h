// Reading a holdings CSV from disk for the import preview.
#pragma once

#include "MarrowbyCore/Store/CollectionCSV.h"

#include <QtGlobal>

#include <optional>
#include <string>

class QString;

namespace marrowby {

// At most `limit` - 1 bytes of a regular file; none for anything else, a larger file or a read
// error. Opened without blocking, so a pipe named like a file cannot hang the caller.
std::optional<std::string> readSmallFile(const QString& path, qint64 limit);

// The file's holdings as the import preview shows them; none when readSmallFile gives none.
std::optional<CollectionCSV::ImportResult> importHoldingsFile(const QString& path, qint64 limit);

}  // namespace marrowby
