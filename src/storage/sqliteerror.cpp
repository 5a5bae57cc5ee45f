#include "storage/sqliteerror.h"

#include <sqlite3.h>

namespace tarvel {

QString sqliteErrorMessage(sqlite3 *connection, int code, const QString &sql) {
    // The connection's own message is more precise than the code's generic one, but only while it
    // still describes this code (a later call on the connection may have replaced it).
    const bool connectionKnowsTheCode =
        connection && (sqlite3_extended_errcode(connection) & 0xff) == (code & 0xff);
    const QString detail =
        QString::fromUtf8(connectionKnowsTheCode ? sqlite3_errmsg(connection) : sqlite3_errstr(code));
    QString message = QStringLiteral("SQLite error %1: %2").arg(code & 0xff).arg(detail);
    if (!sql.isEmpty())
        message += QStringLiteral(" - while executing `%1`").arg(sql.trimmed());
    return message;
}

} // namespace tarvel
