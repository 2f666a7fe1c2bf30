/*
 * Lists the files of a folder that match a pattern and raises Click when one is selected.
 * setPath() does the reading, and fill() goes through it to refresh the list for a new pattern.
 * Two flags govern the signals: selectingFromCode_ silences the selection handler while code
 * changes the list, and pressSelected_ tells a click that has just selected an entry from one on
 * an entry already selected.
 */
#include "FileList.h"

#include <QDir>
#include <QScopedValueRollback>

#include "CallRefused.h"
#include "FileSystemError.h"
#include "FolderListing.h"

FileList::FileList(QWidget* parent)
    : QListWidget(parent),
      path_(QDir::toNativeSeparators(QDir::currentPath())),
      pattern_(QStringLiteral("*.*"))
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    fill();
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (selectingFromCode_ || ListIndex() < 0)
            return;
        // Stays set until the next press, so the itemClicked that follows this selection does not
        // raise a second Click.
        pressSelected_ = true;
        Q_EMIT Click();
    });
    // A click on the entry already selected selects it again.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (!pressSelected_ && item && item->isSelected())
            Q_EMIT Click();
    });
}

QString FileList::Path() const
{
    return path_;
}

void FileList::setPath(const QString& path)
{
    // Resolving and listing can throw, so both are done before path_ or the entries change.
    const QString native = folderlisting::resolveFolder(path);
    const folderlisting::Listing listing = folderlisting::list(native);
    path_ = native;
    // Removing a selected entry can raise itemSelectionChanged, which must not pass for the user's
    // choice.
    const QScopedValueRollback guard(selectingFromCode_, true);
    clear();
    for (const QString& name : listing.files) {
        if (folderlisting::matchesPattern(name, pattern_))
            addItem(name);
    }
}

QString FileList::Pattern() const
{
    return pattern_;
}

void FileList::setPattern(const QString& pattern)
{
    pattern_ = pattern;
    fill();
}

int FileList::ListIndex() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

QString FileList::FileName() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

void FileList::setListIndex(int index)
{
    if (index < -1 || index >= count())
        throw CallRefused("FileList::setListIndex: entry " + std::to_string(index)
                          + " does not exist (" + std::to_string(count()) + " entries)");
    {
        // The inner block lifts the guard before Click is raised, so a selection made while Click
        // is handled is not silenced.
        const QScopedValueRollback guard(selectingFromCode_, true);
        if (index == -1) {
            clearSelection();
            return;
        }
        setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
    Q_EMIT Click();
}

void FileList::mousePressEvent(QMouseEvent* event)
{
    // Cleared before the base class handles the press, since that is where a new selection may set
    // it.
    pressSelected_ = false;
    QListWidget::mousePressEvent(event);
}

void FileList::fill()
{
    // After a failure path_ is unchanged, so the next setPattern() tries the same folder again.
    try {
        setPath(path_);
    } catch (const FileSystemError&) {
        const QScopedValueRollback guard(selectingFromCode_, true);
        clear();
    }
}
