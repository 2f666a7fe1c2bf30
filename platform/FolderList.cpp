#include "FolderList.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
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

// The folder icon the style gives, read without what makes the style's own reading slow: Qt's
// image reader, given a file without a format to go by, first loads every image-format plug-in
// installed to ask each whether it reads the file. The Fusion style's folder icons are Qt's
// built-in PNG images unless the icon theme gives one; only that case is read here, as PNG and
// nothing else. Every other case is the style's.
QIcon folderIcon(const QWidget& list, QStyle::StandardPixmap which)
{
    const bool open = which == QStyle::SP_DirOpenIcon;
    const QString themeName = open ? QStringLiteral("folder-open") : QStringLiteral("folder");
    const QString builtIn = open
        ? QStringLiteral(":/qt-project.org/styles/commonstyle/images/diropen-16.png")
        : QStringLiteral(":/qt-project.org/styles/commonstyle/images/dirclosed-16.png");
    QStyle* style = list.style();
    // The theme's answer as the style takes it: any icon the theme gives for the name, also one
    // of a shorter name ("folder" for "folder-open"), which QIcon::hasThemeIcon would deny.
    if (style->name() != QLatin1String("fusion") || !QIcon::fromTheme(themeName).isNull()
        || !QFile::exists(builtIn))
        return style->standardIcon(which, nullptr, &list);
    QImageReader reader(builtIn, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull())
        return style->standardIcon(which, nullptr, &list);
    return QIcon(QPixmap::fromImage(image));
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
    const QIcon openIcon = folderIcon(*this, QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = folderIcon(*this, QStyle::SP_DirClosedIcon);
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
