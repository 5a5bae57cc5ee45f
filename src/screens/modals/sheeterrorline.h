#pragma once

#include <QWidget>

namespace tarvel {

class TokenLabel;

// The line under a library sheet's fields that says why the last attempt failed: a warning triangle and
// the message in red, wrapped when long (a long path or name anywhere). Hidden until it has a message.
class SheetErrorLine final : public QWidget {
    Q_OBJECT

public:
    explicit SheetErrorLine(QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString message() const;

private:
    TokenLabel *m_label = nullptr;
    QString m_message;
};

} // namespace tarvel
