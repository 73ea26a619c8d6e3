// The entries of a file dialog's type list and the entry the dialog reports
// as chosen. A dialog that hides the patterns of its entries may report the
// entry as it shows it, without its patterns ("CSV (,)" for
// "CSV (,) (*.csv)"), a text that is not among the entries it was given; the
// choice is found either way.
#pragma once

#include <QList>
#include <QStringList>

#include "model/ports.h"

namespace rkv {

// The entries as a dialog takes them: "name (pattern)". "*.*" means every
// file, as on the program's home platform; elsewhere it would leave out the
// names without a dot, so it is given as "*".
QStringList DialogNameFilters(const QList<FileFilter>& filters);

// The index among `entries` (as DialogNameFilters made them) of the entry a
// dialog reports: the entry itself, or the entry without its last
// parenthesised patterns; -1 when it is neither.
int ChosenFilterIndex(const QStringList& entries, const QString& reported);

}  // namespace rkv
