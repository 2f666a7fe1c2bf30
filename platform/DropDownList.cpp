#include "DropDownList.h"

#include "CallRefused.h"

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    // activated is the user's choice only, also of the entry already selected.
    connect(this, &QComboBox::activated, this, &DropDownList::Click);
}

void DropDownList::Clear()
{
    clear();
}

void DropDownList::AddItem(const QString& text, int index)
{
    if (index < 0 || index > count())
        throw CallRefused("DropDownList::AddItem: position " + std::to_string(index)
                          + " outside 0.." + std::to_string(count()));
    const bool noneSelected = currentIndex() < 0;
    insertItem(index, text);
    // QComboBox selects the first entry put into an empty list.
    if (noneSelected && currentIndex() >= 0)
        setCurrentIndex(-1);
}

int DropDownList::ListCount() const
{
    return count();
}

int DropDownList::ListIndex() const
{
    return currentIndex();
}

void DropDownList::setListIndex(int index)
{
    if (index == -1) {
        setCurrentIndex(-1);
        return;
    }
    if (index < 0 || index >= count())
        throw CallRefused("DropDownList::setListIndex: entry " + std::to_string(index)
                          + " does not exist (" + std::to_string(count()) + " entries)");
    setCurrentIndex(index);
    // Raised also when the entry was already selected, as for the user's choice.
    Q_EMIT Click();
}

QString DropDownList::List(int index) const
{
    if (index < 0 || index >= count())
        throw CallRefused("DropDownList::List: entry " + std::to_string(index) + " does not exist ("
                          + std::to_string(count()) + " entries)");
    return itemText(index);
}
