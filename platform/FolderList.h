#pragma once

#include <QListWidget>

// Shows the folder tree of its path: the path's folders from the root down, then the subfolders of
// the path. Activating an entry (double click, Enter) opens that folder.
class FolderList : public QListWidget
{
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);

    // Native path of the open folder.
    QString Path() const;
    // Accepts a native or a drive-letter path ("c:\a\b"). Raises Change. A folder that cannot be
    // listed throws FileSystemError and keeps the previous path.
    void setPath(const QString& path);

Q_SIGNALS:
    // The path changed, by the user or by code.
    void Change();

private:
    void showListing(const QString& path, const QStringList& subfolders);
    void open(QListWidgetItem* item);

    QString path_;
};
