#pragma once

class QComboBox;
class QString;

namespace qbx::host {

// Names the list a question offers its answers in (a non-editable combo box) after the
// question, and its open list of entries the same. Qt on Unix reads a combo box's name as the
// entry it shows, whatever name it was given, so a reader announced "UTF-8 — Unicode" and not
// what was asked: here the given name is the name, and the entry stays its value.
void NameChoiceListForReaders(QComboBox& list, const QString& question);

}  // namespace qbx::host
