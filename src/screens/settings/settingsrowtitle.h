#pragma once

class QHBoxLayout;
class QString;
class QWidget;

namespace tarvel {

class TokenLabel;

// The title at the left of a settings row (12, "content.strong").
TokenLabel *makeSettingsRowTitle(const QString &title, QWidget *row);

// The layout of a one-line settings row: the title, then a stretch; the row's control comes after it.
QHBoxLayout *makeSettingsRowLayout(const QString &title, QWidget *row);

} // namespace tarvel
