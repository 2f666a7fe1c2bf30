#include "FolderList.h"

#include <QDir>
#include <QStyle>

#include "DriveMap.h"
#include "FileSystemError.h"
#include "FolderListing.h"
#include "MessageBox.h"

namespace {

constexpr int indentPerLevel = 2;

QString rootFor(const QString& path)
{
    const QChar letter = drivemap::letterOf(path);
    const QString root = letter.isNull() ? QString() : drivemap::rootOf(letter);
    return root.isEmpty() ? QDir::toNativeSeparators(QDir::rootPath()) : root;
}

} // namespace

FolderList::FolderList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    try {
        setPath(QDir::currentPath());
    } catch (const FileSystemError&) {
        // The process's folder may have been removed; the list then starts empty.
        path_ = QDir::toNativeSeparators(QDir::currentPath());
    }
    connect(this, &QListWidget::itemActivated, this, &FolderList::open);
}

QString FolderList::Path() const
{
    return path_;
}

void FolderList::setPath(const QString& path)
{
    const QString native = folderlisting::resolveFolder(path);
    const folderlisting::Listing listing = folderlisting::list(native);
    path_ = native;
    showListing(native, listing.folders);
    Q_EMIT Change();
}

void FolderList::showListing(const QString& path, const QStringList& subfolders)
{
    const QString root = rootFor(path);
    QStringList ancestors {root};
    QString relative = path.mid(root.size());
    const QStringList parts = QDir::fromNativeSeparators(relative).split(u'/', Qt::SkipEmptyParts);
    QString walked = root;
    for (const QString& part : parts) {
        walked = drivemap::joinPath(walked, part);
        ancestors.append(walked);
    }

    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (int level = 0; level < ancestors.size(); ++level) {
        const QString name = level == 0 ? root : parts.at(level - 1);
        auto* item
            = new QListWidgetItem(openIcon, QString(level * indentPerLevel, u' ') + name, this);
        item->setData(Qt::UserRole, ancestors.at(level));
    }
    const QString indent(int(ancestors.size()) * indentPerLevel, u' ');
    for (const QString& name : subfolders) {
        auto* item = new QListWidgetItem(closedIcon, indent + name, this);
        item->setData(Qt::UserRole, drivemap::joinPath(path, name));
    }
    setCurrentRow(int(ancestors.size()) - 1);
}

void FolderList::open(QListWidgetItem* item)
{
    if (!item)
        return;
    try {
        setPath(item->data(Qt::UserRole).toString());
    } catch (const FileSystemError& error) {
        // The folder went away since it was listed: say so and show the open folder as it is now.
        MsgBox(QString::number(error.number()) + QStringLiteral(" : ") + error.description(),
               MsgIcon::Exclamation, QStringLiteral("Error"));
        try {
            showListing(path_, folderlisting::list(path_).folders);
        } catch (const FileSystemError&) {
            showListing(path_, {});
        }
    }
}
