#pragma once

#include <QComboBox>
#include <QString>

// A list-only drop-down whose Click runs whenever an entry becomes the selected one, by the user
// or by code, and never when the list is emptied or entries are added. After filling, no entry is
// selected until one is chosen.
class DropDownList : public QComboBox
{
    Q_OBJECT
public:
    explicit DropDownList(QWidget* parent = nullptr);

    // Empties the list; raises nothing and leaves no entry selected.
    void Clear();
    // Inserts an entry at position index (0..ListCount()); raises nothing, selects nothing.
    void AddItem(const QString& text, int index);
    int ListCount() const;
    // The selected position, -1 while none is selected.
    int ListIndex() const;
    // Selects an entry and raises Click. -1 clears the selection without Click. Any other index
    // outside 0..ListCount()-1 throws CallRefused and changes nothing.
    void setListIndex(int index);
    // The text of an entry; an index outside 0..ListCount()-1 throws CallRefused.
    QString List(int index) const;

Q_SIGNALS:
    void Click();
};
