#pragma once

#include <QComboBox>

// Offers the machine's drives (see drivemap) and shows the selected one as "c: [label]".
class DriveList : public QComboBox
{
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);

    // The selected drive as shown, starting with its letter ("c:" or "c: [label]").
    QString Drive() const;
    // Only the first letter of value counts. Raises Change, also when the drive does not change.
    // A letter that no drive has throws FileSystemError and changes nothing.
    void setDrive(const QString& value);

Q_SIGNALS:
    // The drive was chosen, by the user or by code.
    void Change();

protected:
    // Drives come and go (removable media): the entries are read again before the list opens.
    void showPopup() override;

private:
    void fill();
    int indexOfLetter(QChar letter) const;
};
