#pragma once

#include <QString>

struct sqlite3;

namespace tarvel {

// The text of a failed SQLite call: "SQLite error 19: UNIQUE constraint failed: tags.id - while
// executing `INSERT INTO tags ...`". Callers show it as it stands; the SQL never holds argument values.
QString sqliteErrorMessage(sqlite3 *connection, int code, const QString &sql = {});

} // namespace tarvel
