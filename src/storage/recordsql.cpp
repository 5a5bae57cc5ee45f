#include "storage/recordsql.h"

namespace tarvel::recordsql {

VoidResult insert(SqliteConnection &connection, const QString &table, const QStringList &columns,
                  const QList<SqliteValue> &values) {
    QStringList placeholders;
    placeholders.fill(QStringLiteral("?"), columns.size());
    return connection.execute(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
        values);
}

VoidResult updateById(SqliteConnection &connection, const QString &table, const QStringList &columns,
                      const QList<SqliteValue> &values) {
    QStringList assignments;
    for (qsizetype i = 1; i < columns.size(); ++i)
        assignments.append(columns.at(i) + QStringLiteral(" = ?"));
    QList<SqliteValue> arguments = values.mid(1);
    arguments.append(values.first());
    const VoidResult updated =
        connection.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                               .arg(table, assignments.join(QStringLiteral(", ")), columns.at(0)),
                           arguments);
    if (!updated)
        return updated;
    if (connection.changes() == 0) {
        const auto *id = std::get_if<QString>(&values.first().storage());
        return VoidResult::failure(QStringLiteral("Key not found in table %1: [%2:\"%3\"]")
                                       .arg(table, columns.at(0), id ? *id : QString()));
    }
    return success();
}

} // namespace tarvel::recordsql
