/*
 * Shows the drives of drivemap in a combo box and keeps track of the selection by letter, not by
 * position. Each entry carries its lower-case letter as item data, by which fill() finds the
 * selected drive again after rebuilding the list. Change follows the user's choice or setDrive(),
 * not a refill.
 */
#include "DriveList.h"

#include <cerrno>
#include <cstring>

#include <QDir>

#include "DriveMap.h"
#include "FileSystemError.h"

namespace {

QString driveText(const drivemap::Drive& drive)
{
    const QString letter = drive.letter + QStringLiteral(":");
    return drive.label.isEmpty() ? letter : letter + QStringLiteral(" [") + drive.label + u']';
}

} // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    fill();
    int current = indexOfLetter(drivemap::letterOf(QDir::currentPath()));
    setCurrentIndex(current >= 0 ? current : (count() > 0 ? 0 : -1));
    connect(this, &QComboBox::activated, this, &DriveList::Change);
}

QString DriveList::Drive() const
{
    return currentText();
}

void DriveList::setDrive(const QString& value)
{
    const QChar letter = value.isEmpty() ? QChar() : value.at(0).toLower();
    int index = indexOfLetter(letter);
    // Only a letter missing from the list costs a new scan; its drive may have been mounted since
    // the last fill.
    if (index < 0) {
        drivemap::DriveScan::rescan();
        fill();
        index = indexOfLetter(letter);
    }
    if (index < 0)
        throw FileSystemError(ENODEV, QString::fromLocal8Bit(std::strerror(ENODEV)));
    setCurrentIndex(index);
    Q_EMIT Change();
}

void DriveList::showPopup()
{
    drivemap::DriveScan::rescan();
    fill();
    QComboBox::showPopup();
}

void DriveList::fill()
{
    // Saved before clear(), which drops the selection and its text.
    const QChar selected = currentIndex() >= 0 ? currentData().toChar() : QChar();
    const QString selectedText = currentText();
    const QList<drivemap::Drive> drives = drivemap::drives();
    clear();
    for (const drivemap::Drive& drive : drives)
        addItem(driveText(drive), drive.letter);
    if (selected.isNull())
        return;
    // A drive that went away stays shown while its folder is still the one open.
    if (indexOfLetter(selected) < 0) {
        // Finds the place that keeps the letters in order: with c and e listed, a vanished d goes
        // in at position 1.
        int at = 0;
        while (at < count() && itemData(at).toChar() < selected)
            ++at;
        insertItem(at, selectedText, selected);
    }
    setCurrentIndex(indexOfLetter(selected));
}

int DriveList::indexOfLetter(QChar letter) const
{
    if (letter.isNull() || !letter.isLetter())
        return -1;
    return findData(letter.toLower());
}
